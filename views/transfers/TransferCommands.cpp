// The commands, controls and menus of the transfer lists. Their slots are
// connected at start-up and do nothing yet.
#include "TransfersForm.h"

void TransfersForm::OnDownloadsContextMenuRequested(QPoint)
{
}

void TransfersForm::OnUploadsContextMenuRequested(QPoint)
{
}
