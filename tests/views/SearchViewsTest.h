#pragma once

// What the search views' tests share: replies and files written briefly,
// searches typed into the Search tab, and the rows and icons the results
// trees show.

#include "support/SearchReplies.h"
#include "support/TimerTicks.h"
#include "store/DelayedInvoker.h"
#include "ui_services/ActionSetToolBar.h"
#include "views/search/SearchForm.h"
#include "views/search/SearchResultsForm.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace searchtest {

inline QTabWidget* Tabs(const char* i_name)
{
    return searchForm->findChild<QTabWidget*>(i_name);
}

inline bool HasIcon(const QTreeWidgetItem* ip_row, int i_column, const char* i_path)
{
    const QIcon icon = ip_row->icon(i_column);
    return !icon.isNull() && icon.pixmap(16).toImage() == QIcon(i_path).pixmap(16).toImage();
}

// The texts of a column, top-level rows only.
inline QStringList Column(const QTreeWidget* ip_tree, int i_column)
{
    QStringList texts;
    for (int i = 0; i < ip_tree->topLevelItemCount(); ++i)
        texts << ip_tree->topLevelItem(i)->text(i_column);
    return texts;
}

inline QStringList ChildTexts(const QTreeWidgetItem* ip_row, int i_column)
{
    QStringList texts;
    for (int i = 0; i < ip_row->childCount(); ++i)
        texts << ip_row->child(i)->text(i_column);
    return texts;
}

inline QTreeWidgetItem* UserRow(const QTreeWidget* ip_tree, const QString& i_user)
{
    for (int i = 0; i < ip_tree->topLevelItemCount(); ++i)
        if (ip_tree->topLevelItem(i)->text(0) == i_user)
            return ip_tree->topLevelItem(i);
    return nullptr;
}

// The row below the user's row whose column holds the text, at any depth.
inline QTreeWidgetItem* FindRow(QTreeWidgetItem* ip_parent, int i_column, const QString& i_text)
{
    for (int i = 0; i < ip_parent->childCount(); ++i) {
        QTreeWidgetItem* child = ip_parent->child(i);
        if (child->text(i_column) == i_text)
            return child;
        if (QTreeWidgetItem* found = FindRow(child, i_column, i_text))
            return found;
    }
    return nullptr;
}

// Runs the sort that a view has asked for, as its timer would.
inline void RunPendingSort()
{
    for (QTimer* timer : delayedInvoker->findChildren<QTimer*>())
        if (timer->isActive())
            FireTimer(timer);
}

inline ReplyFile File(const QString& i_folder, const QString& i_name, qint64 i_size = 0)
{
    ReplyFile file;
    file.m_folder = i_folder;
    file.m_name = i_name;
    file.m_size = i_size;
    return file;
}

inline Reply From(const QString& i_user, bool i_free, qint64 i_speed, int i_queue, const QList<ReplyFile>& i_files)
{
    Reply reply;
    reply.m_user = i_user;
    reply.m_freeSlot = i_free;
    reply.m_speed = i_speed;
    reply.m_queue = i_queue;
    reply.m_files = i_files;
    return reply;
}

// A search of everyone typed into the Search tab, with the filter typed
// into its new view; the view.
inline SearchResultsForm* Open(const QString& i_text, const QString& i_filter = QString())
{
    auto* box = searchForm->findChild<QComboBox*>("searchEdit");
    box->lineEdit()->setText(i_text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    auto* view = qobject_cast<SearchResultsForm*>(Tabs("searchTabControl")->currentWidget());
    if (view && !i_filter.isEmpty())
        QTest::keyClicks(view->filterEdit(), i_filter);
    return view;
}

// Opens the context menu of a widget at a point of its viewport, as a right
// click does, and hands the shown menu to i_use, which closes it. The menu's
// entries, or nothing when no menu showed.
inline QStringList RunContextMenu(QAbstractScrollArea* ip_view, const QPoint& i_point,
                                  const std::function<void(QMenu*)>& i_use = {})
{
    QStringList entries;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QString("--") : action->text());
        if (i_use)
            i_use(menu);
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, i_point, ip_view->viewport()->mapToGlobal(i_point));
    QApplication::sendEvent(ip_view->viewport(), &event);
    QCoreApplication::processEvents();
    return shown ? entries : QStringList();
}

// The open top-level windows of one class, such as the folder dialogs.
template <class Window>
QList<Window*> TopLevels()
{
    QList<Window*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget))
            windows << window;
    return windows;
}

// Triggers the menu's entry with the text.
inline void Choose(QMenu* ip_menu, const QString& i_text)
{
    for (QAction* action : ip_menu->actions())
        if (action->text() == i_text)
            action->trigger();
}

inline QPoint PointOf(const QTreeWidget* ip_tree, const QTreeWidgetItem* ip_row)
{
    return ip_tree->visualItemRect(ip_row).center();
}

// Gives the widget the keyboard focus, so that the tool bar shows its actions.
inline bool FocusOn(QWidget* ip_widget)
{
    if (!QTest::qWaitForWindowActive(ip_widget->window()))
        return false;
    ip_widget->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    return ip_widget->hasFocus();
}

// The texts of the tool bar's visible actions while the widget has the focus.
inline QStringList ShownActions(QWidget* ip_focus)
{
    QStringList texts;
    if (!FocusOn(ip_focus))
        return texts;
    for (QAction* action : actionBar->actions())
        if (action->isVisible() && !action->text().isEmpty())
            texts << action->text();
    return texts;
}

// Triggers the tool-bar action shown with the text while the widget has the focus.
inline bool Trigger(QWidget* ip_focus, const QString& i_text)
{
    if (!FocusOn(ip_focus))
        return false;
    for (QAction* action : actionBar->actions())
        if (action->text() == i_text && action->isVisible()) {
            action->trigger();
            return true;
        }
    return false;
}

} // namespace searchtest
