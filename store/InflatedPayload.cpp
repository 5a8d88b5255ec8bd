/*
 * Inflates data into one mapped area of fixed capacity, then hands it out in sequential reads. A
 * failed Inflate releases the area, so later calls report TooLarge.
 */
#include "InflatedPayload.h"

#include <cstring>
#include <sys/mman.h>

InflatedPayload::InflatedPayload(std::size_t i_cap) : m_cap(i_cap)
{
    void* area = mmap(nullptr, m_cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area != MAP_FAILED)
        mp_area = static_cast<char*>(area);
}

InflatedPayload::~InflatedPayload()
{
    Release();
}

void InflatedPayload::Release()
{
    if (mp_area)
        munmap(mp_area, m_cap);
    mp_area = nullptr;
    m_size = 0;
    m_readIndex = 0;
}

Zlib::InflateResult InflatedPayload::Inflate(const char* ip_data, std::size_t i_length)
{
    if (!mp_area)
        return Zlib::InflateResult::TooLarge;
    const Zlib::InflateResult result = Zlib::Inflate(ip_data, i_length, mp_area, m_cap, m_size);
    m_readIndex = 0;
    if (result != Zlib::InflateResult::Ok)
        Release();
    return result;
}

bool InflatedPayload::ReadBuffer(void* op_dst, unsigned long i_len)
{
    // Compares with what is left rather than adding to the index, which could overflow. With size
    // 10 and index 8, a read of 3 is refused and the index stays at 8.
    if (i_len > m_size - m_readIndex)
        return false;
    if (i_len != 0)
        std::memcpy(op_dst, mp_area + m_readIndex, i_len);
    m_readIndex += i_len;
    return true;
}
