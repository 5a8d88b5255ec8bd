// The commands, controls and menus of the transfer lists. Their slots are
// connected at start-up and do nothing yet.
#include "TransfersForm.h"

void TransfersForm::OnKeyPressedInDownloadList(QKeyEvent*)
{
}

void TransfersForm::OnKeyPressedInUploadList(QKeyEvent*)
{
}

void TransfersForm::OnActionBarTriggered(QWidget*, QString)
{
}

void TransfersForm::EveryHalfMinute()
{
}

void TransfersForm::OnDownloadComplete(Item)
{
}

void TransfersForm::OnUploadSpeedLimitSpinValueChanged(int)
{
}

void TransfersForm::OnDownloadSpeedLimitSpinValueChanged(int)
{
}

void TransfersForm::OnUploadSlotsSpinValueChanged(int)
{
}

void TransfersForm::OnUploadSpeedLimitCheckStateChanged(int)
{
}

void TransfersForm::OnDownloadSpeedLimitCheckStateChanged(int)
{
}

void TransfersForm::OnClearDownloadsCheckStateChanged(int)
{
}

void TransfersForm::OnClearUploadsCheckStateChanged(int)
{
}
