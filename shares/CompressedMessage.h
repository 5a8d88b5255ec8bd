#pragma once

#include "store/MemStream.h"

#include <QtGlobal>

// A reply to a peer: the u32 code, then the body as one zlib stream made by
// compress2 at the default level, with no size in front of it.
MemStream CompressedMessage(quint32 i_code, const MemStream& i_body);
