/*
 * Runs a NAT-PMP exchange on one libnatpmp state: Open prepares it, RequestMapping sends,
 * ReadResponse is repeated while it returns the try-again code, and Close ends it.
 */
#include "server/NatPmpSession.h"

#include <natpmp.h>

#include <cstring>

struct NatPmpHandle {
    natpmp_t m_natpmp;
};

NatPmpSession::NatPmpSession()
    : mp_handle(std::make_unique<NatPmpHandle>())
{
    std::memset(&mp_handle->m_natpmp, 0, sizeof(mp_handle->m_natpmp));
    // Zero is a valid descriptor number, so -1 marks that there is no socket.
    mp_handle->m_natpmp.s = -1;
}

NatPmpSession::~NatPmpSession()
{
    Close();
}

// The gateway is found by the library; a failure here shows up in the response.
void NatPmpSession::Open()
{
    // Ends an earlier exchange first, since initializing again would lose its socket.
    Close();
    initnatpmp(&mp_handle->m_natpmp, 0, 0);
    m_open = true;
}

void NatPmpSession::RequestMapping(quint16 i_port, quint32 i_lifetime)
{
    sendnewportmappingrequest(&mp_handle->m_natpmp, NATPMP_PROTOCOL_TCP, i_port, i_port, i_lifetime);
}

int NatPmpSession::ReadResponse()
{
    natpmpresp_t response;
    std::memset(&response, 0, sizeof(response));
    return readnatpmpresponseorretry(&mp_handle->m_natpmp, &response);
}

void NatPmpSession::Close()
{
    // Makes a second Close do nothing, as when the destructor follows an explicit one.
    if (!m_open)
        return;
    closenatpmp(&mp_handle->m_natpmp);
    std::memset(&mp_handle->m_natpmp, 0, sizeof(mp_handle->m_natpmp));
    mp_handle->m_natpmp.s = -1;
    m_open = false;
}
