#pragma once

// The Transfers tab on its own with the real transfer queues, no window
// around it, and downloads of one user made as the queues make them: the
// ground of the benchmarks of the transfer lists.
#include "QuickRun.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/ItemSet.h"
#include "store/Settings.h"
#include "transfers/TransferHeapValues.h"
#include "transfers/TransferQueueManager.h"
#include "views/transfers/TransfersForm.h"

#include <chrono>
#include <memory>
#include <vector>

namespace {

int Scaled(int i_count)
{
    return bench::QuickRun() ? i_count / 100 : i_count;
}

double Milliseconds(std::chrono::steady_clock::time_point i_start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - i_start).count();
}

struct View {
    std::unique_ptr<TransferQueueManager> mp_manager;
    std::unique_ptr<TransfersForm> mp_form;

    View()
    {
        d.Reset();
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        d.NewType("color_setting", Primary, false, true)
            ->RelateToType(d.NewType("color_setting_value", Tertiary, false, true), Many, One, false);
        mp_manager = std::make_unique<TransferQueueManager>();
        mp_form = std::make_unique<TransfersForm>();
        mp_form->Init();
    }

    ~View()
    {
        mp_form.reset();
        for (const Item& entry : d.GetType("download_entry")->GetItems())
            ProgressValues::Detach(TransferDirection::Download, entry);
        mp_manager.reset();
    }
};

// Downloads of one user spread over the folders, as the queues make them.
std::vector<Item> AddDownloads(int i_count, int i_folders, const char* i_status = "queued")
{
    std::vector<Item> entries;
    const Item queued = d.GetType("download_entry_status")->GetItem(Value(i_status));
    for (int n = 0; n < i_count; ++n) {
        const Item entry = d.GetType("download_entry")->NewItem();
        entry += Item("user", "bob");
        entry += Item("file_name", Value(QString("file %1.mp3").arg(n)));
        entry += Item("remote_folder", Value(QString("Music\\Folder %1").arg(n % i_folders)));
        entry += Item("file_size", Value(qint64(1) << 20));
        entry += Item("download_order", Value(i_count - n));
        entry += queued;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace
