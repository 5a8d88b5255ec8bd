#pragma once

#include "ui_services/SoundPlayer.h"

#include <QStringList>

// Records the sound files played instead of playing them. It installs itself
// for its lifetime.
class RecordingSoundPlayer : public SoundPlayer {
public:
    RecordingSoundPlayer() : mp_previous(SoundPlayer::Install(this)) {}
    ~RecordingSoundPlayer() override { SoundPlayer::Install(mp_previous); }
    RecordingSoundPlayer(const RecordingSoundPlayer&) = delete;
    RecordingSoundPlayer& operator=(const RecordingSoundPlayer&) = delete;

    void Play(const QString& i_path) override { m_played << i_path; }

    QStringList m_played;

private:
    SoundPlayer* mp_previous;
};
