// The XML copy of a browsed share written from what the view gathered,
// without the store or a widget.
#include "ShareCopy.h"

#include <QBuffer>
#include <QSaveFile>
#include <QVector>
#include <QXmlStreamWriter>

namespace {

// The copy goes to the file in pieces of about this size, each write checked.
constexpr qint64 kChunkBytes = 1 << 20;

bool IsXmlCharacter(uint i_code)
{
    return i_code == 0x9 || i_code == 0xA || i_code == 0xD || (i_code >= 0x20 && i_code <= 0xD7FF) ||
           (i_code >= 0xE000 && i_code <= 0xFFFD) || (i_code >= 0x10000 && i_code <= 0x10FFFF);
}

// Names come from another user: characters that XML 1.0 cannot hold (control
// characters, lone surrogates, U+FFFE and U+FFFF) become U+FFFD, so the
// writer never drops them silently.
QString XmlSafe(const QString& i_text)
{
    QString safe;
    safe.reserve(i_text.size());
    const QVector<uint> codes = i_text.toUcs4();
    for (uint code : codes) {
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        safe.append(IsXmlCharacter(code) && !surrogate ? QString::fromUcs4(&code, 1) : QString(QChar(0xFFFD)));
    }
    return safe;
}

void WriteEntry(QXmlStreamWriter& io_writer, const ShareCopyEntry& i_entry)
{
    switch (i_entry.m_kind) {
    case ShareCopyEntry::FolderStart:
        io_writer.writeStartElement("folder");
        io_writer.writeAttribute("name", XmlSafe(i_entry.m_name));
        return;
    case ShareCopyEntry::File:
        io_writer.writeStartElement("file");
        io_writer.writeAttribute("name", XmlSafe(i_entry.m_name));
        io_writer.writeAttribute("size", i_entry.m_size);
        if (!i_entry.m_bitrateMode.isNull())
            io_writer.writeAttribute("bitrate_mode", XmlSafe(i_entry.m_bitrateMode));
        if (!i_entry.m_bitrate.isNull())
            io_writer.writeAttribute("bitrate", XmlSafe(i_entry.m_bitrate));
        io_writer.writeEndElement();
        return;
    case ShareCopyEntry::FolderEnd:
        io_writer.writeEndElement();
        return;
    }
}

// Hands what the writer has put into the chunk to the file; false when the
// file took less than all of it.
bool Drain(QBuffer& io_chunk, QSaveFile& io_file)
{
    QByteArray& bytes = io_chunk.buffer();
    if (!bytes.isEmpty() && io_file.write(bytes) != bytes.size())
        return false;
    bytes.clear();
    io_chunk.seek(0);
    return true;
}

QString WriteError(QSaveFile& io_file)
{
    const QString error = io_file.errorString();
    io_file.cancelWriting();
    return error.isEmpty() ? QString("Not all of the copy could be written.") : error;
}

} // namespace

void WriteShareCopyEntries(QXmlStreamWriter& io_writer, const ShareCopy& i_entries)
{
    for (const ShareCopyEntry& entry : i_entries)
        WriteEntry(io_writer, entry);
}

// Qt's own buffering would leave the last flush unchecked, so the file is
// unbuffered and fed one checked chunk at a time.
QString SaveShareCopy(const QString& i_path, const QString& i_user, const ShareCopy& i_entries)
{
    QSaveFile file(i_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    QBuffer chunk;
    chunk.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&chunk);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement("user");
    writer.writeAttribute("name", XmlSafe(i_user));
    for (const ShareCopyEntry& entry : i_entries) {
        WriteEntry(writer, entry);
        if (chunk.size() >= kChunkBytes && !Drain(chunk, file))
            return WriteError(file);
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    if (writer.hasError()) {
        file.cancelWriting();
        return "The copy could not be composed.";
    }
    if (!Drain(chunk, file))
        return WriteError(file);
    if (!file.commit())
        return file.errorString();
    return QString();
}
