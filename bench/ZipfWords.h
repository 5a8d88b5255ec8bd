#pragma once

// The words of the shares benchmarks' names: a vocabulary of about 200 000
// distinct words drawn with a Zipf-like spread (the word of rank r with a
// chance proportional to 1/r), as in a real library, where a few words are in
// a large part of the names and most words (artists, titles) in a handful.
// The 32 most common words are plain English ones that the search benchmark
// asks for; the others are made of two-letter syllables, each spelling one
// word only. The same seed draws the same words on every machine.

#include <QString>
#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench {

class ZipfWords {
public:
    static constexpr size_t kWords = 200000;

    // Made on first use; a benchmark that measures memory makes it first.
    static const ZipfWords& Shared()
    {
        static const ZipfWords words;
        return words;
    }

    size_t Size() const { return m_starts.size() - 1; }
    // The word of rank i_rank (0 is the most common).
    QString At(size_t i_rank) const
    {
        return QString::fromLatin1(m_letters.data() + m_starts[i_rank], int(m_starts[i_rank + 1] - m_starts[i_rank]));
    }
    QString Draw(std::mt19937& io_random) const
    {
        // A uniform draw in [0, total) from the generator's own 32-bit output,
        // so that no library's distribution code changes the sequence.
        const double at = (double(io_random()) + 0.5) / 4294967296.0 * m_cumulative.back();
        const auto found = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), at);
        return At(std::min(size_t(found - m_cumulative.begin()), Size() - 1));
    }

private:
    ZipfWords()
    {
        static const char* const kCommon[] = {
            "Quiet", "Hours", "Harbor", "Lights", "Nightfall", "River", "Stone", "Garden", "Echo", "Summer", "Winter",
            "Velvet", "Morning", "Silver", "Highway", "Orchard", "Static", "Paper", "Lantern", "Ocean", "Northern",
            "Avenue", "Glass", "Thunder", "Meadow", "Cinder", "Hollow", "Signal", "Dawn", "Ember", "Atlas", "Willow",
        };
        m_starts.push_back(0);
        for (const char* word : kCommon)
            Add(word);
        for (size_t n = 0; Size() < kWords; ++n)
            Add(Syllables(n));
        m_cumulative.reserve(Size());
        double total = 0;
        for (size_t rank = 1; rank <= Size(); ++rank)
            m_cumulative.push_back(total += 1.0 / double(rank));
    }

    void Add(const std::string& i_word)
    {
        m_letters += i_word;
        m_starts.push_back(uint32_t(m_letters.size()));
    }

    // The n-th word of consonant-vowel syllables: all words of two syllables
    // first, then of three. Every syllable has two letters, so a word's
    // length gives its syllable count and no two numbers spell the same word.
    static std::string Syllables(size_t i_n)
    {
        static const char kConsonants[] = "bdfghklmnprstvwz";
        static const char kVowels[] = "aeiou";
        constexpr size_t kSyllables = 16 * 5;
        const int count = i_n < kSyllables * kSyllables ? 2 : 3;
        size_t rest = count == 2 ? i_n : i_n - kSyllables * kSyllables;
        std::string word;
        for (int syllable = 0; syllable < count; ++syllable, rest /= kSyllables) {
            word += kConsonants[(rest % kSyllables) / 5];
            word += kVowels[rest % 5];
        }
        word[0] = char(word[0] - 'a' + 'A');
        return word;
    }

    std::string m_letters;
    std::vector<uint32_t> m_starts;
    std::vector<double> m_cumulative;
};

} // namespace bench
