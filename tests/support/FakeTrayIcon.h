#pragma once

#include "ui_services/TrayIcon.h"

#include <QStringList>

// A tray that exists or not as the test says and records what was asked of it.
class FakeTrayIcon : public TrayIcon {
public:
    bool IsAvailable() const override { return m_available; }
    void SetIcon(const QString& i_path) override { m_icons << i_path; }
    void SetVisible(bool i_visible) override { m_visible = i_visible; }
    bool IsVisible() const override { return m_visible; }
    void ShowMessage(const QString& i_title, const QString& i_text, int i_msecs) override
    {
        m_messages << QString("%1|%2|%3").arg(i_title, i_text).arg(i_msecs);
    }

    bool m_available = true;
    bool m_visible = false;
    QStringList m_icons;
    // "title|text|msecs" for each balloon.
    QStringList m_messages;
};
