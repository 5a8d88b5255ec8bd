// The controls below the transfer lists: the upload slots, the two speed
// limits with their check boxes, and the two clear-list check boxes.
#include "TransfersForm.h"

#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"
#include "ui_TransfersForm.h"

namespace {

// A check box state as a switch: on, off, or neither (partly checked).
enum class Switch { On, Off, Neither };

Switch SwitchOf(int i_state)
{
    if (i_state == Qt::Checked)
        return Switch::On;
    return i_state == Qt::Unchecked ? Switch::Off : Switch::Neither;
}

// Ticked, the setting reads "yes"; cleared, it has no value at all.
void StoreClearSetting(TypeName i_key, int i_state)
{
    const Switch choice = SwitchOf(i_state);
    if (choice == Switch::On)
        Settings::Set(i_key, "yes");
    else if (choice == Switch::Off)
        Settings::Key(i_key).Disconnect("global_value");
}

} // namespace

void TransfersForm::OnUploadSlotsSpinValueChanged(int i_value)
{
    transferQueueManager->SetUploadSlots(i_value);
}

// The box follows the value first, its own handler storing whether the
// limit applies; only then is the limit itself stored.
void TransfersForm::OnDownloadSpeedLimitSpinValueChanged(int i_value)
{
    mp_ui->downloadLimitCheckBox->setChecked(i_value != 0);
    transferQueueManager->SetDownloadSpeedLimit(i_value);
}

void TransfersForm::OnUploadSpeedLimitSpinValueChanged(int i_value)
{
    mp_ui->uploadLimitCheckBox->setChecked(i_value != 0);
    transferQueueManager->SetUploadSpeedLimit(i_value);
}

void TransfersForm::OnDownloadSpeedLimitCheckStateChanged(int i_state)
{
    if (SwitchOf(i_state) != Switch::Neither)
        transferQueueManager->EnableDownloadSpeedLimit(SwitchOf(i_state) == Switch::On);
}

void TransfersForm::OnUploadSpeedLimitCheckStateChanged(int i_state)
{
    if (SwitchOf(i_state) != Switch::Neither)
        transferQueueManager->EnableUploadSpeedLimit(SwitchOf(i_state) == Switch::On);
}

// Nothing is cleared at once: finished downloads go as they complete,
// finished uploads at the half-minute clean-up.
void TransfersForm::OnClearDownloadsCheckStateChanged(int i_state)
{
    StoreClearSetting("clear_complete_downloads", i_state);
}

void TransfersForm::OnClearUploadsCheckStateChanged(int i_state)
{
    StoreClearSetting("clear_complete_aborted_uploads", i_state);
}
