#pragma once

#include "ShareListWire.h"

#include "app/MainWindow.h"
#include "peers/PeerMessenger.h"
#include "support/MainWindowHarness.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/TabFocus.h"
#include "views/browse/ShareForm.h"
#include "views/browse/SharesForm.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <vector>

// What the share view tests do as a user would: browse a fake peer, read
// the trees, trigger tool bar actions.
namespace ShareViewDriver {

// Opens the user's view, answers its request with the list and waits until
// the list has been taken.
inline ShareForm* Show(ShareListWire::Peer& io_peer, const QList<ShareListWire::Folder>& i_public,
                       const QList<ShareListWire::Folder>& i_private = {})
{
    ShareForm* view = sharesForm->OpenShareBrowse(io_peer.m_user);
    if (io_peer.NextRequest() != 4)
        return nullptr;
    QSignalSpy lists(peerMessenger, &PeerMessenger::UserShare);
    io_peer.Send(ShareListWire::Message(i_public, i_private));
    if (!lists.wait(5000) && lists.isEmpty())
        return nullptr;
    return view;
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

} // namespace ShareViewDriver
