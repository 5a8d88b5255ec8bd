#pragma once

#include "store/Item.h"

#include <QString>
#include <QStringList>
#include <optional>

// The result filter language: words that must occur, "-" words that must not,
// and attribute terms on a file's bitrate, bitrate mode and size, plus the
// minimum number of visible files a folder needs (which the caller applies).
// Built for one filtering pass from the filter text and then thrown away.
class FilterParser {
public:
    // Adds the terms of the text; earlier terms stay. Words are separated by
    // the space character only, and nothing is trimmed or lower-cased.
    void Parse(const QString& i_text);

    // 0: the text (and the file, when not null) satisfy the filter; 1: an
    // included word is missing; 2: an excluded word occurs or the file fails
    // an attribute term. A residual filter, when given, is emptied and then
    // receives the attribute terms, the excluded words and the included
    // words this text lacks, to be matched further down (a folder's files).
    int IsMatching(const QString& i_text, FilterParser* ip_residual, const Item& i_file) const;

    bool HasAttributes() const { return m_hasAttributes; }
    int MinFilesInFolder() const { return m_minFilesInFolder; }

private:
    bool ParseAttributeTerm(const QString& i_word);
    bool FileFails(const Item& i_file) const;

    QStringList m_includedWords;
    QStringList m_excludedWords;
    // Empty unless the filter names a minimum: without one no file is
    // compared, whatever its bitrate or size (a peer may send negative ones).
    std::optional<qint32> m_minBitrate;
    bool m_vbrRequired = false;
    bool m_cbrRequired = false;
    std::optional<qint64> m_minFileSize;
    qint32 m_minFilesInFolder = 0;
    bool m_hasAttributes = false;
};
