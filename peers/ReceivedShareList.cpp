// Share lists and other zlib payloads inflated and read without the store.
#include "ReceivedShareList.h"

#include "store/InflatedPayload.h"

PayloadResult InflatePayload(const char* ip_data, std::size_t i_length, InflatedPayload& o_payload)
{
    if (!o_payload.IsReady())
        return PayloadResult::OutOfMemory;
    switch (o_payload.Inflate(ip_data, i_length)) {
    case Zlib::InflateResult::Ok:
        return PayloadResult::Ok;
    case Zlib::InflateResult::TooLarge:
        return PayloadResult::TooLarge;
    case Zlib::InflateResult::Corrupt:
        break;
    }
    return PayloadResult::Unreadable;
}

// A list without its public map is unreadable; a missing table or private
// map is read as empty.
ReceivedShareList DecodeShareList(const QByteArray& i_packed)
{
    ReceivedShareList list;
    InflatedPayload payload;
    list.m_result = InflatePayload(i_packed.constData(), std::size_t(i_packed.size()), payload);
    if (list.m_result != PayloadResult::Ok)
        return list;
    if (!payload.Read(list.m_share)) {
        list.m_share.clear();
        list.m_result = PayloadResult::Unreadable;
        return list;
    }
    if (!payload.Read(list.m_table))
        list.m_table.clear();
    if (!payload.Read(list.m_privateShare))
        list.m_privateShare.clear();
    return list;
}
