#pragma once

#include "store/DataSaver.h"

#include <memory>

// A fresh store as the main window's start-up has it just before the
// transfer queues are made: the settings, the server's schema and the
// shares' schema.
std::unique_ptr<DataSaver> StartTransferStore();
