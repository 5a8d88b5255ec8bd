#pragma once

// What the Users tab tests make the fake server say (add-user answers,
// statistics, presence) and how they read the tab: rows, cells, icons.

#include "RoomSessionWire.h"

#include "views/users/UserListForm.h"

#include <QIcon>
#include <QImage>
#include <QTreeWidget>

class UserListWire : public RoomSessionWire {
public:
    using RoomSessionWire::RoomSessionWire;

    static QByteArray Stats(qint32 i_speed, qint32 i_files)
    {
        return Wire().I32(i_speed).I64(0).I32(i_files).I32(0);
    }
    // The answer to an add-user request; an existing user comes with its
    // presence and statistics.
    bool AddUserAnswer(const QString& i_user, bool i_exists, bool i_online = false, qint32 i_speed = 0,
                       qint32 i_files = 0)
    {
        Wire fields;
        fields.Str(i_user).U8(i_exists ? 1 : 0);
        if (i_exists) {
            fields.I32(i_online ? 2 : 0).Raw(Stats(i_speed, i_files));
            if (i_online)
                fields.Str("US");
        }
        return Push(5, fields);
    }
    bool SendStats(const QString& i_user, qint32 i_speed, qint32 i_files)
    {
        return Push(36, Wire().Str(i_user).Raw(Stats(i_speed, i_files)));
    }
    bool SetOnline(const QString& i_user, bool i_online)
    {
        return Push(7, Wire().Str(i_user).I32(i_online ? 2 : 0).U8(0));
    }
    // The users named in the client's frames of that code, in order.
    QStringList Named(quint32 i_code) const
    {
        QStringList users;
        for (const FakeServer::Frame& frame : m_fake.FramesWithCode(i_code))
            users << WireReader(frame.m_fields).Str();
        return users;
    }

    static QTreeWidget* List(const char* i_name) { return userListForm->findChild<QTreeWidget*>(i_name); }
    // The texts of one column, top to bottom.
    static QStringList Column(const char* i_list, int i_column = 0)
    {
        QStringList texts;
        QTreeWidget* list = List(i_list);
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            texts << list->topLevelItem(row)->text(i_column);
        return texts;
    }
    static QTreeWidgetItem* Row(const char* i_list, const QString& i_user)
    {
        const QList<QTreeWidgetItem*> rows = List(i_list)->findItems(i_user, Qt::MatchExactly);
        return rows.isEmpty() ? nullptr : rows.first();
    }
    // The cell's text, or "no row".
    static QString Cell(const char* i_list, const QString& i_user, int i_column)
    {
        QTreeWidgetItem* row = Row(i_list, i_user);
        return row ? row->text(i_column) : QString("no row");
    }
    static bool HasIcon(const QIcon& i_icon, const char* i_resource)
    {
        return i_icon.pixmap(16).toImage() == QIcon(i_resource).pixmap(16).toImage();
    }
    static bool RowIcon(const char* i_list, const QString& i_user, int i_column, const char* i_resource)
    {
        QTreeWidgetItem* row = Row(i_list, i_user);
        return row && HasIcon(row->icon(i_column), i_resource);
    }

    static Item User(const QString& i_name) { return d.GetType("user")->GetItem(Value(i_name)); }
    static void AddToList(const QString& i_name) { User(i_name).NewItem("in_user_list"); }
    static void Flag(const QString& i_name, const char* i_flag)
    {
        User(i_name) += d.GetType(i_flag)->GetGlobalNullItem();
    }
    // Ends every listing and flag the tab shows, so that each test starts empty.
    static void Clear()
    {
        d.GetType("in_user_list")->GetItems().Remove();
        for (const char* flag : {"unshared", "is_ignored", "user_online_alert"})
            for (const Item& user : d.GetType(flag)->GetItems().GetItems("user"))
                user.Disconnect(flag);
        for (const Item& user : d.GetType("user")->GetItems())
            user.Disconnect("user_note");
    }

    static constexpr const char* kOnline = ":/icons/online_icon";
    static constexpr const char* kOffline = ":/icons/offline_icon";
    static constexpr const char* kNote = ":/icons/note_icon";
};
