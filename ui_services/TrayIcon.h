#pragma once

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

// The system-tray icon as the main window uses it. The product wraps
// QSystemTrayIcon; tests use a recorder, since the offscreen platform has no tray.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;

    // Whether the desktop has a system tray.
    virtual bool IsAvailable() const = 0;
    virtual void SetIcon(const QString& i_path) = 0;
    virtual void SetVisible(bool i_visible) = 0;
    virtual bool IsVisible() const = 0;
    // A balloon with the information icon, shown for i_msecs.
    virtual void ShowMessage(const QString& i_title, const QString& i_text, int i_msecs) = 0;
};

// The desktop's tray icon.
class SystemTrayIcon : public QObject, public TrayIcon {
    Q_OBJECT

public:
    explicit SystemTrayIcon(QObject* ip_parent = nullptr);

    bool IsAvailable() const override;
    void SetIcon(const QString& i_path) override;
    void SetVisible(bool i_visible) override;
    bool IsVisible() const override;
    void ShowMessage(const QString& i_title, const QString& i_text, int i_msecs) override;

signals:
    void Activated(QSystemTrayIcon::ActivationReason i_reason);

private:
    QSystemTrayIcon* mp_icon;
};
