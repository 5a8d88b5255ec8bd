#pragma once

// How the tests read a context menu: each entry's text, "--" for a
// separator and "Title{...}" for a submenu; and the user entries every view
// appends for a user about whom nothing is kept.

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace UserMenuEntries {

inline QStringList Describe(const QMenu* ip_menu)
{
    QStringList entries;
    for (const QAction* action : ip_menu->actions()) {
        if (action->isSeparator())
            entries << "--";
        else if (action->menu())
            entries << action->text() + "{" + Describe(action->menu()).join(",") + "}";
        else
            entries << action->text();
    }
    return entries;
}

// Not listed, no note, alert, unsharing or ignoring, no privileges to give,
// no user log and no own private rooms.
inline QStringList Plain()
{
    return {"Message user",   "Add user to list", "Browse user's files",         "Upload to user",
            "Get User Info",  "Add user note",    "Alert when user goes online", "--",
            "Unshare files from user", "Ignore user"};
}

} // namespace UserMenuEntries
