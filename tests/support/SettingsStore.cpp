/*
 * Empties the global store, then makes the saver, the settings types and the server's data in that
 * order.
 */
#include "SettingsStore.h"

#include "server/Server.h"
#include "store/Settings.h"

std::unique_ptr<DataSaver> StartSettingsStore()
{
    d.Reset();
    auto saver = std::make_unique<DataSaver>();
    Settings::DeclareTypes();
    saver->AddSavedType("global");
    saver->AddSavedByConnectionType("global_value", "global");
    Server::CreateData();
    return saver;
}
