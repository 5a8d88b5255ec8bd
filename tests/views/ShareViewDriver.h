#pragma once

#include "ShareListWire.h"
#include "ShownCells.h"

#include "app/MainWindow.h"
#include "peers/PeerMessenger.h"
#include "support/MainWindowHarness.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/TabFocus.h"
#include "views/browse/ShareForm.h"
#include "views/browse/SharesForm.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTest>
#include <QTreeWidget>
#include <vector>

// What the share view tests do as a user would: browse a fake peer, read
// the trees, trigger tool bar actions.
namespace ShareViewDriver {

// Whether the view shows the share it took: its tree, or the text that the
// list held no files.
inline bool ShowsItsShare(const ShareForm* ip_view)
{
    return !ip_view->FolderTree()->isHidden() || ip_view->MessageBrowser()->toPlainText().contains("No files returned");
}

// Opens the user's view, answers its request with the list and waits until
// the view shows it.
inline ShareForm* Show(ShareListWire::Peer& io_peer, const QList<ShareListWire::Folder>& i_public,
                       const QList<ShareListWire::Folder>& i_private = {})
{
    ShareForm* view = sharesForm->OpenShareBrowse(io_peer.m_user);
    if (io_peer.NextRequest() != 4)
        return nullptr;
    QSignalSpy lists(peerMessenger, &PeerMessenger::UserShare);
    io_peer.Send(ShareListWire::Message(i_public, i_private));
    if (!lists.wait(10000) && lists.isEmpty())
        return nullptr;
    return QTest::qWaitFor([view] { return ShowsItsShare(view); }, 30000) ? view : nullptr;
}

// Triggers the tool bar action shown with that text while the widget has the focus.
inline bool Trigger(MainWindowHarness& io_harness, QWidget* ip_focus, const QString& i_text)
{
    FocusWidgetAndParents(ip_focus);
    io_harness.Window().activateWindow();
    if (!QTest::qWaitForWindowActive(&io_harness.Window()))
        return false;
    ip_focus->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    for (QAction* action : actionBar->actions()) {
        if (action->text() == i_text && action->isVisible()) {
            action->trigger();
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

// The shown tool bar action with that text, or null.
inline QAction* ShownAction(const QString& i_text)
{
    for (QAction* action : actionBar->actions())
        if (action->text() == i_text && action->isVisible())
            return action;
    return nullptr;
}

// The text of the tool bar action with that id's position among the shown ones.
inline QStringList ShownActions()
{
    QStringList texts;
    for (QAction* action : actionBar->actions())
        if (action->isVisible() && !action->text().isEmpty())
            texts << action->text();
    return texts;
}

// The rows of a tree in tree order, indented two spaces per level, with "*"
// after a row that shows an icon and "+" after an expanded row with children.
// With i_visibleOnly, rows hidden themselves or below a hidden row are left out.
inline QStringList Outline(const QTreeWidget* ip_tree, bool i_visibleOnly = false)
{
    QStringList lines;
    std::vector<std::pair<QTreeWidgetItem*, int>> stack;
    for (int i = ip_tree->topLevelItemCount() - 1; i >= 0; --i)
        stack.emplace_back(ip_tree->topLevelItem(i), 0);
    while (!stack.empty()) {
        auto [row, depth] = stack.back();
        stack.pop_back();
        if (i_visibleOnly && row->isHidden())
            continue;
        QString line = QString(depth * 2, ' ') + row->text(0);
        if (!i_visibleOnly && !row->icon(0).isNull())
            line += "*";
        if (!i_visibleOnly && row->childCount() > 0 && row->isExpanded())
            line += "+";
        lines << line;
        for (int i = row->childCount() - 1; i >= 0; --i)
            stack.emplace_back(row->child(i), depth + 1);
    }
    return lines;
}

// The row of that path of texts ("Music/Rock"), or null.
inline QTreeWidgetItem* RowAt(const QTreeWidget* ip_tree, const QString& i_path)
{
    QTreeWidgetItem* row = ip_tree->invisibleRootItem();
    for (const QString& part : i_path.split('/')) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < row->childCount() && !next; ++i)
            if (row->child(i)->text(0) == part)
                next = row->child(i);
        if (!next)
            return nullptr;
        row = next;
    }
    return row;
}

inline QStringList Column(const QTreeWidget* ip_tree, int i_column)
{
    QStringList texts;
    for (int i = 0; i < ip_tree->topLevelItemCount(); ++i)
        texts << ip_tree->topLevelItem(i)->text(i_column);
    return texts;
}

// Where a user points at the row: the middle of the part of it that the
// tree shows, after scrolling it into view (a deep row is wider than the tree).
inline QPoint RowPoint(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row)
{
    ip_tree->scrollToItem(ip_row);
    return ip_tree->visualItemRect(ip_row).intersected(ip_tree->viewport()->rect()).center();
}

inline void DoubleClick(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row)
{
    // The first click of the two is a press and release of its own.
    const QPoint point = RowPoint(ip_tree, ip_row);
    QTest::mouseClick(ip_tree->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(ip_tree->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

inline void Click(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row)
{
    QTest::mouseClick(ip_tree->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(ip_tree, ip_row));
}

// Opens the tree's context menu at the point and chooses its only entry
// when that entry has the given text.
inline void ChooseFromMenu(QTreeWidget* ip_tree, QPoint i_point, const QString& i_entry)
{
    QTimer::singleShot(0, [i_entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        const QList<QAction*> actions = menu->actions();
        if (actions.size() == 1 && actions.first()->text() == i_entry)
            actions.first()->trigger();
        menu->close();
    });
    emit ip_tree->customContextMenuRequested(i_point);
}

inline void TypeFilter(QLineEdit* ip_edit, const QString& i_text)
{
    ip_edit->selectAll();
    QTest::keyClick(ip_edit, Qt::Key_Backspace);
    QTest::keyClicks(ip_edit, i_text);
}

} // namespace ShareViewDriver
