#pragma once

#include <QObject>

// The user's own presence, away or available, and the option to become away
// on its own while the program is idle. Both are settings; the status is
// told to the server when it changes and again after every login. One
// instance, made on first use before the store is loaded so that the loaded
// settings replace the defaults it writes; never deleted. The application's
// idle signals reach it through the connections the main window makes.
// GUI thread only.
class AwayManager : public QObject {
    Q_OBJECT

public:
    static AwayManager* Obj();

    bool IsAway() const;
    bool IsAutoAwayOnIdle() const;
    // The user's own choice; sent to the server even when unchanged.
    void SetAway(bool i_away);
    void SetAutoAwayOnIdle(bool i_autoAway);

signals:
    void AwaySet(bool i_away);

public slots:
    // After every login: an away status is told to the server.
    void OnConnected();
    // The user has left the program, or come back to it.
    void OnUserActivityIdle();
    void OnUserActivityResumed();

private:
    AwayManager();
    // Writes the status and tells the server, without a signal.
    static void WriteStatus(bool i_away);
    // Whether the idle rule may change the status at all.
    bool AutomaticChangeAllowed() const;

    static AwayManager* obj;

    bool m_awaySetByHand = false;
};
