#pragma once

#include "Item.h"

#include <QString>

// Reports one line of a log area (one area per component, such as
// "Configuration Data"). Nothing happens unless the setting
// "show_diagnostics" is "yes" and a log sink is installed. The line is
// "[<text-date time stamp>] ", three spaces per level above 1, then the text.
// With "user_level_logging" "yes" the line also goes to "<area>.log" in the
// folder "lark-client-logs" of the private data folder (when it exists), and,
// for a non-null item whose type takes log records, into an "item_log" record
// connected to the item. The text is written exactly as passed: the places
// that handle the password (the login, the dumps of its setting) keep it out
// of what they log. Log never throws.
void Log(const QString& i_area, int i_level, const QString& i_text, const Item& i_item = Item());

// Starts the order of the item records of a run at 0 again.
void ResetLogOrder();

// The folder that log files go to: the application data folder + "/lark-client-logs".
QString LogFolder();
