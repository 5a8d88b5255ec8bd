#pragma once

#include "ui_services/DesktopServices.h"

#include <QList>

// Records the URLs handed to the desktop instead of opening them. It
// installs itself for its lifetime.
class RecordingDesktopServices : public DesktopServices {
public:
    RecordingDesktopServices() : mp_previous(DesktopServices::Install(this)) {}
    ~RecordingDesktopServices() override { DesktopServices::Install(mp_previous); }
    RecordingDesktopServices(const RecordingDesktopServices&) = delete;
    RecordingDesktopServices& operator=(const RecordingDesktopServices&) = delete;

    bool OpenUrl(const QUrl& i_url) override
    {
        m_opened << i_url;
        return true;
    }

    QList<QUrl> m_opened;

private:
    DesktopServices* mp_previous;
};
