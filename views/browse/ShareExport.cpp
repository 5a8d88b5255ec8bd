// The XML copy of a browsed share: the user, the folder tree as the view
// shows it (hidden rows too) and each folder's files with size and bitrate.
#include "ShareForm.h"

#include "ui_ShareForm.h"

#include "ui_services/Prompts.h"

#include <QSaveFile>
#include <QXmlStreamWriter>
#include <vector>

namespace {

const char* const kExportCaption = "Export Share To File";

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

// The user's name as a file name in the current folder: no separators, no
// leading dots.
QString ProposedName(const QString& i_user)
{
    QString name = i_user;
    name.replace('/', '_').replace('\\', '_');
    while (name.startsWith('.'))
        name.remove(0, 1);
    return name;
}

void WriteFiles(QXmlStreamWriter& io_writer, const Item& i_folder)
{
    for (const Item& file : i_folder.GetItems("user_share_file").SortAlphabeticBy("user_share_file_name", true, true)) {
        io_writer.writeStartElement("file");
        io_writer.writeAttribute("name", XmlSafe(file.HasItem("user_share_file_name").AsString()));
        io_writer.writeAttribute("size", ShareSizeText(file.HasItem("file_size").AsInt64()));
        const Item mode = file.HasItem("bitrate_mode");
        if (mode.IsNotNull())
            io_writer.writeAttribute("bitrate_mode", XmlSafe(mode.AsString()));
        const Item bitrate = file.HasItem("bitrate");
        if (bitrate.IsNotNull())
            io_writer.writeAttribute("bitrate", XmlSafe(bitrate.AsString()));
        io_writer.writeEndElement();
    }
}

void StartFolder(QXmlStreamWriter& io_writer, const QTreeWidgetItem* ip_row)
{
    io_writer.writeStartElement("folder");
    io_writer.writeAttribute("name", XmlSafe(ip_row->text(0)));
}

// The copy is composed in memory and written unbuffered in one go, so that a
// short write (a full disk, a size limit) is seen before the file replaces
// the old one. Returns the error text, or the empty text when written whole.
QString WriteShare(ShareForm& io_view, const QString& i_user, QTreeWidget* ip_tree, const QString& i_path)
{
    QByteArray content;
    QXmlStreamWriter writer(&content);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement("user");
    writer.writeAttribute("name", XmlSafe(i_user));
    for (int i = 0; i < ip_tree->topLevelItemCount(); ++i)
        io_view.WriteSharedFolderToXML(writer, ip_tree->topLevelItem(i));
    writer.writeEndElement();
    writer.writeEndDocument();
    if (writer.hasError())
        return "The copy could not be composed.";
    QSaveFile file(i_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    if (file.write(content) != content.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error.isEmpty() ? QString("Not all of the copy could be written.") : error;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace

// Nothing before a share with folders is shown, or once its items are gone.
void ShareForm::SaveToFile()
{
    if (mp_panel->Share().IsNull() || mp_ui->folderTree->topLevelItemCount() == 0)
        return;
    const QString path =
        Prompts::Obj().SaveFileName(this, kExportCaption, ProposedName(m_user), "XML files (*.xml)");
    if (path.isEmpty())
        return;
    const QString error = WriteShare(*this, m_user, mp_ui->folderTree, path);
    if (!error.isEmpty())
        Prompts::Obj().Information(this, kExportCaption,
                                   QString("The share could not be saved to %1: %2").arg(path, error));
}

bool ShareForm::ExportToFile(const QString& i_path)
{
    return WriteShare(*this, m_user, mp_ui->folderTree, i_path).isEmpty();
}

// A folder's subfolders in the tree's order, then its files by name; the
// tree is walked with an explicit stack, however deep it is.
void ShareForm::WriteSharedFolderToXML(QXmlStreamWriter& io_writer, QTreeWidgetItem* ip_row)
{
    std::vector<std::pair<QTreeWidgetItem*, int>> stack{{ip_row, 0}};
    StartFolder(io_writer, ip_row);
    while (!stack.empty()) {
        auto& [row, nextChild] = stack.back();
        if (nextChild < row->childCount()) {
            QTreeWidgetItem* child = row->child(nextChild++);
            StartFolder(io_writer, child);
            stack.emplace_back(child, 0);
            continue;
        }
        WriteFiles(io_writer, FolderOfRow(row));
        io_writer.writeEndElement();
        stack.pop_back();
    }
}
