/*
 * Passes a commit-data request straight to Qt's private application object.
 */
#include "SessionManagerRequests.h"

#include <private/qguiapplication_p.h>

void RequestCommitData()
{
    QGuiApplicationPrivate::instance()->commitData();
}
