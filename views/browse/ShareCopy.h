#pragma once

#include <QString>
#include <vector>

class QXmlStreamWriter;

// One piece of a browsed share's XML copy, in document order: a folder's
// start, a file, or the end of the innermost open folder.
struct ShareCopyEntry {
    enum Kind { FolderStart, File, FolderEnd };
    Kind m_kind = FolderEnd;
    QString m_name;
    // Files only; a null mode or bitrate is not written.
    QString m_size;
    QString m_bitrateMode;
    QString m_bitrate;
};

// What the view gathers of its share for the copy; the writing below reads
// nothing else, so that it can run on a worker thread.
using ShareCopy = std::vector<ShareCopyEntry>;

// Writes the elements of the entries.
void WriteShareCopyEntries(QXmlStreamWriter& io_writer, const ShareCopy& i_entries);

// Writes the whole document of the user's copy to the file as a stream:
// into a temporary file beside it, which replaces the file only once every
// byte is written. Returns the error text, or the empty text when written.
QString SaveShareCopy(const QString& i_path, const QString& i_user, const ShareCopy& i_entries);
