#pragma once

#include "store/Event.h"

#include <QMainWindow>
#include <memory>

class AppearanceOptions;
class OptionsPages;
class SoundOptions;
class Ui_MainWindow;
class UserInfoOptions;

// The main window. Its Init() makes every component of the program, in an
// order that lets each connect to those made before it; its destructor shuts
// them down.
class MainWindow : public QMainWindow, public DataHandler {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* ip_parent = nullptr);
    ~MainWindow() override;

    void Init();
    bool IsInitialized() const;

    // Saves the state. Does nothing once the shutdown has made its last save.
    virtual void SaveData();

    void SetApplicationIcon(const QString& i_path);

    // The window's widgets, built by its form.
    Ui_MainWindow& Form();

private slots:
    void EveryFiveMinutes();
    void EveryHour();

private:
    void ConnectSharedTimers();
    void CreateServer();
    void LoadData();
    static QString SnapshotPrefix();

    Ui_MainWindow* mp_ui = nullptr;
    // The Options pages' controls; a child of the window.
    OptionsPages* mp_optionsPages = nullptr;
    std::unique_ptr<AppearanceOptions> mp_appearanceOptions;
    std::unique_ptr<SoundOptions> mp_soundOptions;
    std::unique_ptr<UserInfoOptions> mp_userInfoOptions;
    bool m_initialized = false;
};

extern MainWindow* mainWindow;
// Set by the shutdown after its last save; from then on nothing is saved.
extern bool g_showIsOver;
