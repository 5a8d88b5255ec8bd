/*
 * Breaks a filter line into wanted words, unwanted words and attribute terms, then tests texts and
 * files against them. Parse fills the members and IsMatching only reads them, so one parsed filter
 * can serve many rows. When a residual filter is passed, it carries the terms on to the next level
 * of a tree, where a file name has to supply just the wanted words that the text above it lacked.
 */
#include "FilterParser.h"

#include <limits>

namespace {

constexpr qint64 kBytesPerMegabyte = 1000000;

// The text after the prefix read as a signed decimal number; 0 for anything
// else (empty, letters, a decimal point, out of range), as the standard
// text-to-integer conversion gives.
qint32 ReadInt32(const QString& i_word, int i_prefixLength)
{
    bool ok = false;
    const qint32 number = i_word.midRef(i_prefixLength).toInt(&ok, 10);
    return ok ? number : 0;
}

qint64 ReadInt64(const QString& i_word, int i_prefixLength)
{
    bool ok = false;
    const qint64 number = i_word.midRef(i_prefixLength).toLongLong(&ok, 10);
    return ok ? number : 0;
}

// Megabytes to bytes, held at the ends of the 64-bit range rather than wrapping.
qint64 MegabytesToBytes(qint64 i_megabytes)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // The limit is divided instead of multiplying the input, so the test itself cannot overflow.
    // The largest value let through is 9223372036854, which gives 9223372036854000000 bytes.
    if (i_megabytes > kMax / kBytesPerMegabyte)
        return kMax;
    if (i_megabytes < -(kMax / kBytesPerMegabyte))
        return -kMax;
    return i_megabytes * kBytesPerMegabyte;
}

bool ContainsWord(const QString& i_text, const QString& i_word)
{
    return i_text.contains(i_word, Qt::CaseInsensitive);
}

} // namespace

void FilterParser::Parse(const QString& i_text)
{
    for (const QString& word : i_text.split(QChar(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith('-')) {
            // A lone "-" is dropped: as an excluded empty word it would occur in every text and
            // reject everything.
            if (word.size() > 1)
                m_excludedWords << word.mid(1);
        } else if (!ParseAttributeTerm(word)) {
            m_includedWords << word;
        }
    }
}

// One attribute term; false when the word is none (then it is a plain word).
bool FilterParser::ParseAttributeTerm(const QString& i_word)
{
    // Matching is case-sensitive, so "IsVBR" falls through to the plain words.
    if (i_word == "isvbr") {
        m_vbrRequired = true;
    } else if (i_word == "iscbr") {
        m_cbrRequired = true;
    } else if (i_word.startsWith("minbitrate:")) {
        // An unreadable number still sets a minimum: "minbitrate:abc" stores 0, which rejects only
        // negative bitrates.
        m_minBitrate = ReadInt32(i_word, 11);
    } else if (i_word.startsWith("mbr:")) {
        m_minBitrate = ReadInt32(i_word, 4);
    } else if (i_word.startsWith("minfilesize:")) {
        m_minFileSize = MegabytesToBytes(ReadInt64(i_word, 12));
    } else if (i_word.startsWith("mfs:")) {
        m_minFileSize = MegabytesToBytes(ReadInt64(i_word, 4));
    } else if (i_word.startsWith("minfilesinfolder:")) {
        m_minFilesInFolder = ReadInt32(i_word, 17);
        // Returns before the flag below is set, because the folder minimum is no test of a single
        // file; "mfif:3" alone leaves HasAttributes false.
        return true;
    } else if (i_word.startsWith("mfif:")) {
        m_minFilesInFolder = ReadInt32(i_word, 5);
        return true;
    } else {
        return false;
    }
    m_hasAttributes = true;
    return true;
}

bool FilterParser::FileFails(const Item& i_file) const
{
    const QString mode = i_file.HasItem("bitrate_mode").AsString();
    if (m_vbrRequired && mode != "vbr")
        return true;
    if (m_cbrRequired && mode != "cbr")
        return true;
    if (m_minBitrate && i_file.HasItem("bitrate").AsInt() < *m_minBitrate)
        return true;
    return m_minFileSize && i_file.HasItem("file_size").AsInt64() < *m_minFileSize;
}

int FilterParser::IsMatching(const QString& i_text, FilterParser* ip_residual, const Item& i_file) const
{
    // The residual must be another object than this filter, whose own lists would otherwise be
    // emptied before they are read.
    if (ip_residual) {
        ip_residual->m_includedWords.clear();
        ip_residual->m_excludedWords.clear();
    }
    if (i_file.IsNotNull() && FileFails(i_file))
        return 2;
    if (ip_residual) {
        ip_residual->m_vbrRequired = m_vbrRequired;
        ip_residual->m_cbrRequired = m_cbrRequired;
        ip_residual->m_minBitrate = m_minBitrate;
        ip_residual->m_minFileSize = m_minFileSize;
        ip_residual->m_minFilesInFolder = m_minFilesInFolder;
        ip_residual->m_hasAttributes = m_hasAttributes;
    }
    for (const QString& word : m_excludedWords)
        if (ContainsWord(i_text, word))
            return 2;
    // Excluded words are passed on whole, since a text further down may still contain one.
    if (ip_residual)
        ip_residual->m_excludedWords = m_excludedWords;
    for (const QString& word : m_includedWords) {
        if (ContainsWord(i_text, word))
            continue;
        // Without a residual the first missing word decides. With one the loop goes on: "live mp3"
        // against "Live at Home" leaves "mp3" in the residual and gives 1.
        if (!ip_residual)
            return 1;
        ip_residual->m_includedWords << word;
    }
    return ip_residual && !ip_residual->m_includedWords.isEmpty() ? 1 : 0;
}
