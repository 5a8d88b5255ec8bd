#pragma once

#include "Stream.h"
#include "Zlib.h"

#include <cstddef>

// A peer's zlib payload inflated into memory mapped for it alone and read
// from there. Pages are taken only as output is produced and never copied
// while it grows, and the whole mapping goes back to the system with the
// object: a payload costs at most the cap, and nothing once dropped.
class InflatedPayload : public InputStream {
public:
    explicit InflatedPayload(std::size_t i_cap = Zlib::kMaxInflatedSize);
    ~InflatedPayload() override;
    InflatedPayload(const InflatedPayload&) = delete;
    InflatedPayload& operator=(const InflatedPayload&) = delete;

    // False when no room for the cap could be mapped.
    bool IsReady() const { return mp_area != nullptr; }
    // Inflates one stream; on a failure nothing is left to read.
    Zlib::InflateResult Inflate(const char* ip_data, std::size_t i_length);

    bool ReadBuffer(void* op_dst, unsigned long i_len) override;
    std::size_t Size() const { return m_size; }

private:
    void Release();

    char* mp_area = nullptr;
    std::size_t m_cap;
    std::size_t m_size = 0;
    std::size_t m_readIndex = 0;
};
