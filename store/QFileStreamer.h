#pragma once

#include "Stream.h"

class QFile;

// The typed reads and writes over an open file. Every read and write moves
// exactly the given number of bytes or fails. The file stays open and stays
// the caller's.
class QFileStreamer : public Stream {
public:
    explicit QFileStreamer(QFile* ip_file) : mp_file(ip_file) {}

    bool ReadBuffer(void* op_dst, unsigned long i_len) override;
    bool WriteBuffer(const void* ip_src, unsigned long i_len) override;

private:
    QFile* mp_file;
};
