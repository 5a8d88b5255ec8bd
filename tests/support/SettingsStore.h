#pragma once

#include "store/DataSaver.h"

#include <memory>

// A fresh store with its data saver, the settings types and the server's
// schema, as the main window's start-up has them before its components.
std::unique_ptr<DataSaver> StartSettingsStore();
