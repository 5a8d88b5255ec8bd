#pragma once

#include <QString>

// What the shares ask of the transfer queues, which lie above them: the
// upload figures a search answer carries, and barring a user together with
// the uploads queued for that user. The transfer queues register themselves
// in uploadQueueLink for their lifetime; without them a search answer
// reports a free slot and an empty queue, and barring sets the flag alone.
class UploadQueueLink {
public:
    virtual bool IsFreeToUpload() const = 0;
    virtual int QueuedUploadCount() const = 0;
    // Flags the user "unshared" and refuses and removes the user's uploads.
    virtual void UnshareUser(const QString& i_user) = 0;

protected:
    ~UploadQueueLink() = default;
};

extern UploadQueueLink* uploadQueueLink;
