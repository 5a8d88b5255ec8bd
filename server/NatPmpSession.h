#pragma once

#include <QtGlobal>

#include <memory>

struct NatPmpHandle;

// One NAT-PMP exchange with the default gateway through libnatpmp.
class NatPmpSession {
public:
    NatPmpSession();
    ~NatPmpSession();
    NatPmpSession(const NatPmpSession&) = delete;
    NatPmpSession& operator=(const NatPmpSession&) = delete;

    void Open();
    void RequestMapping(quint16 i_port, quint32 i_lifetime);
    // 0, the library's try-again code, or its error code.
    int ReadResponse();
    void Close();

private:
    std::unique_ptr<NatPmpHandle> mp_handle;
    bool m_open = false;
};
