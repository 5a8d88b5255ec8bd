#pragma once

#include "store/Data.h"
#include "store/LogSink.h"

#include <QString>
#include <QWidget>
#include <string>

class Ui_DiagnosticsForm;

// The Diagnostics view: one text page per log area (it is the sink of every
// Log line), the page of users whose presence the server watches, and the
// "Dump Data" action that writes the whole item graph to a file.
class DiagnosticsForm : public QWidget, public DataHandler, public LogSink {
    Q_OBJECT

public:
    explicit DiagnosticsForm(QWidget* ip_parent = nullptr);
    ~DiagnosticsForm() override;

    // Needs the types "user", "is_tracked" and "is_online" and the tool bar.
    void Init();
    // Lets items of the type carry "item_log" records.
    void RegisterLoggableItemType(const std::string& i_type);

    bool AppendLine(const QString& i_area, const QString& i_line) override;

    void OnUserTracked(Item i_user);
    void OnUserUntracked(Item i_user);
    void OnUserOnline(Item i_user);
    void OnUserOffline(Item i_user);
    // Creates the log folder, private to the user, once filing is turned on.
    void OnUserLevelLoggingChanged(Item i_key);

public slots:
    void OnActionTriggered(QWidget* ip_widget, QString i_action);

private:
    void DeclareRecordTypes();
    void WatchUsers(const char* i_flag, PathNodeRelation i_relation, void (DiagnosticsForm::*i_handler)(Item));
    void SetPresence(const Item& i_user, const QString& i_text);
    void DumpData();

    Ui_DiagnosticsForm* mp_ui;
};

extern DiagnosticsForm* diagnosticsForm;
