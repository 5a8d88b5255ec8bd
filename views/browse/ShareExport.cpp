// "Save To File" of a browsed share: the view's folder tree as it shows it
// (hidden rows too) and each folder's files with size and bitrate are
// gathered on the GUI thread a folder at a time, then written as a stream
// on a worker thread (ShareCopy.cpp).
#include "ShareForm.h"

#include "ShareCopy.h"
#include "ui_ShareForm.h"

#include "ui_services/Prompts.h"

#include <QApplication>
#include <QPointer>
#include <QThreadPool>
#include <QXmlStreamWriter>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char* const kExportCaption = "Export Share To File";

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

ShareCopyEntry FileEntry(const Item& i_file)
{
    ShareCopyEntry entry;
    entry.m_kind = ShareCopyEntry::File;
    entry.m_name = i_file.HasItem("user_share_file_name").AsString();
    entry.m_size = ShareSizeText(i_file.HasItem("file_size").AsInt64());
    const Item mode = i_file.HasItem("bitrate_mode");
    if (mode.IsNotNull())
        entry.m_bitrateMode = mode.AsString();
    const Item bitrate = i_file.HasItem("bitrate");
    if (bitrate.IsNotNull())
        entry.m_bitrate = bitrate.AsString();
    return entry;
}

ShareCopyEntry FolderStartEntry(const QTreeWidgetItem* ip_row)
{
    ShareCopyEntry entry;
    entry.m_kind = ShareCopyEntry::FolderStart;
    entry.m_name = ip_row->text(0);
    return entry;
}

// Walks folder rows as a recursive walk would, with an explicit stack, a
// step at a time: a folder's subfolders in the tree's order, then its files
// by name.
class ShareCopyGather {
public:
    explicit ShareCopyGather(std::vector<QTreeWidgetItem*> i_topRows) : m_topRows(std::move(i_topRows)) {}

    // Opens the next folder or closes one; false once every row is in.
    bool GatherNext()
    {
        if (m_stack.empty()) {
            if (m_nextTop == m_topRows.size())
                return false;
            Open(m_topRows[m_nextTop++]);
            return true;
        }
        auto& [row, nextChild] = m_stack.back();
        if (nextChild < row->childCount()) {
            Open(row->child(nextChild++));
            return true;
        }
        const Item folder = FolderOfRow(row);
        for (const Item& file : folder.GetItems("user_share_file").SortAlphabeticBy("user_share_file_name", true, true))
            m_copy.push_back(FileEntry(file));
        m_copy.push_back(ShareCopyEntry());
        m_stack.pop_back();
        return true;
    }

    ShareCopy& Copy() { return m_copy; }

private:
    void Open(QTreeWidgetItem* ip_row)
    {
        m_copy.push_back(FolderStartEntry(ip_row));
        m_stack.emplace_back(ip_row, 0);
    }

    std::vector<QTreeWidgetItem*> m_topRows;
    std::size_t m_nextTop = 0;
    std::vector<std::pair<QTreeWidgetItem*, int>> m_stack;
    ShareCopy m_copy;
};

std::vector<QTreeWidgetItem*> TopRows(const QTreeWidget* ip_tree)
{
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < ip_tree->topLevelItemCount(); ++i)
        rows.push_back(ip_tree->topLevelItem(i));
    return rows;
}

} // namespace

// Nothing before a share with folders is shown, or once its items are gone.
// The rows are gathered in the view's slices; the file is written on a
// worker that owns the gathered copy, so closing the view meanwhile leaves
// the writing whole, and only the report of a failure goes with the view.
void ShareForm::SaveToFile()
{
    if (mp_panel->Share().IsNull() || mp_ui->folderTree->topLevelItemCount() == 0)
        return;
    const QString path =
        Prompts::Obj().SaveFileName(this, kExportCaption, ProposedName(m_user), "XML files (*.xml)");
    if (path.isEmpty())
        return;
    auto gather = std::make_shared<ShareCopyGather>(TopRows(mp_ui->folderTree));
    m_steps.Enqueue([this, gather, path] {
        if (gather->GatherNext())
            return false;
        WriteInBackground(path, std::move(gather->Copy()));
        return true;
    });
}

void ShareForm::WriteInBackground(const QString& i_path, ShareCopy i_copy)
{
    auto copy = std::make_shared<const ShareCopy>(std::move(i_copy));
    const QPointer<ShareForm> view(this);
    const QString user = m_user;
    QThreadPool::globalInstance()->start([view, user, i_path, copy] {
        const QString error = SaveShareCopy(i_path, user, *copy);
        QMetaObject::invokeMethod(
            qApp, [view, i_path, error] {
                if (view && !error.isEmpty())
                    view->ReportExportFailure(i_path, error);
            },
            Qt::QueuedConnection);
    });
}

void ShareForm::ReportExportFailure(const QString& i_path, const QString& i_error)
{
    Prompts::Obj().Information(this, kExportCaption,
                               QString("The share could not be saved to %1: %2").arg(i_path, i_error));
}

// At once, on the calling thread.
bool ShareForm::ExportToFile(const QString& i_path)
{
    ShareCopyGather gather(TopRows(mp_ui->folderTree));
    while (gather.GatherNext()) {
    }
    return SaveShareCopy(i_path, m_user, gather.Copy()).isEmpty();
}

void ShareForm::WriteSharedFolderToXML(QXmlStreamWriter& io_writer, QTreeWidgetItem* ip_row)
{
    ShareCopyGather gather({ip_row});
    while (gather.GatherNext()) {
    }
    WriteShareCopyEntries(io_writer, gather.Copy());
}
