#pragma once

// What the private chat tests make the fake server say: private messages and
// user status reports, pushed and waited for as the room tests do, and what
// the client sent in private messages and tracking requests.

#include "RoomSessionWire.h"

#include "ui_services/TabWidget.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatsForm.h"

#include <QIcon>
#include <QImage>
#include <QTextBrowser>

class PrivateChatWire : public RoomSessionWire {
public:
    using RoomSessionWire::RoomSessionWire;

    enum Status { Offline = 0, Away = 1, Online = 2 };

    static QByteArray Message(const QString& i_user, const QString& i_text)
    {
        return Wire().U32(++s_messageId).U32(1700000000).Str(i_user).Str(i_text).U8(1);
    }
    static QByteArray StatusOf(const QString& i_user, Status i_status)
    {
        return Wire().Str(i_user).I32(i_status).U8(0);
    }
    bool Say(const QString& i_user, const QString& i_text) { return Push(22, Message(i_user, i_text)); }
    bool SetStatus(const QString& i_user, Status i_status) { return Push(7, StatusOf(i_user, i_status)); }

    // The (user, text) pairs of the client's private messages (22), in order.
    QStringList SentMessages() const
    {
        QStringList sent;
        for (const FakeServer::Frame& frame : m_fake.FramesWithCode(22)) {
            WireReader reader(frame.m_fields);
            const QString user = reader.Str();
            sent << user + "|" + reader.Str();
        }
        return sent;
    }
    // The users of the client's tracking requests (5), in order.
    QStringList Tracked() const
    {
        QStringList users;
        for (const FakeServer::Frame& frame : m_fake.FramesWithCode(5))
            users << WireReader(frame.m_fields).Str();
        return users;
    }

    static TabWidget* Tabs() { return chatsForm->findChild<TabWidget*>("chatTabControl"); }
    static int TabOf(const QString& i_user)
    {
        for (int tab = 0; tab < Tabs()->count(); ++tab) {
            auto* window = qobject_cast<ChatForm*>(Tabs()->widget(tab));
            if (window && window->User() == i_user)
                return tab;
        }
        return -1;
    }
    static ChatForm* Window(const QString& i_user)
    {
        const int tab = TabOf(i_user);
        return tab < 0 ? nullptr : qobject_cast<ChatForm*>(Tabs()->widget(tab));
    }
    static QTextBrowser* View(QWidget* ip_window) { return ip_window->findChild<QTextBrowser*>("chatView"); }
    // The lines of the window's chat view as plain text.
    static QStringList Lines(const QString& i_user)
    {
        ChatForm* window = Window(i_user);
        return window ? View(window)->toPlainText().split('\n', Qt::SkipEmptyParts) : QStringList("no window");
    }
    // Whether the tab shows the icon of that resource.
    static bool HasIcon(int i_tab, const char* i_icon)
    {
        return Tabs()->tabIcon(i_tab).pixmap(16).toImage() == QIcon(i_icon).pixmap(16).toImage();
    }
    // Deletes every chat tab's page.
    static void CloseAll()
    {
        while (Tabs()->count() > 0)
            delete Tabs()->widget(0);
    }

private:
    static inline quint32 s_messageId = 0;
};
