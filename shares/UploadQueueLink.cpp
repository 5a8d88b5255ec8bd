// The transfer queues as the shares reach them.
#include "UploadQueueLink.h"

UploadQueueLink* uploadQueueLink = nullptr;
