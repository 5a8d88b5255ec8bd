/*
 * Routes event sounds through one process-wide pointer to the installed player; while it is null,
 * a platform player built on first use serves instead.
 */
#include "SoundPlayer.h"

#include <QSound>

namespace {
SoundPlayer* installedPlayer = nullptr;
}

SoundPlayer& SoundPlayer::Obj()
{
    static PlatformSoundPlayer platformPlayer;
    return installedPlayer ? *installedPlayer : platformPlayer;
}

SoundPlayer* SoundPlayer::Install(SoundPlayer* ip_player)
{
    SoundPlayer* previous = installedPlayer;
    installedPlayer = ip_player;
    return previous;
}

void PlatformSoundPlayer::Play(const QString& i_path)
{
    QSound::play(i_path);
}
