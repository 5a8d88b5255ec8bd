/*
 * Adds the shares' schema to a freshly started settings store.
 */
#include "TransferStore.h"

#include "SettingsStore.h"
#include "shares/SharesSchema.h"

std::unique_ptr<DataSaver> StartTransferStore()
{
    std::unique_ptr<DataSaver> saver = StartSettingsStore();
    SharesSchema::Declare();
    return saver;
}
