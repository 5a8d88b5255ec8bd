// The file records that peers exchange live with the peer messages; this
// name stays so that the shares' earlier includes keep working.
#pragma once

#include "peers/FileInfo.h"
