#pragma once

#include <QString>

// Where event sounds are played. The product plays the file through the
// platform's sound facility; tests install a player that records the files.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the sound file at the path, without waiting for it to end.
    virtual void Play(const QString& i_path) = 0;

    // The player in use: the platform's unless another one was installed.
    static SoundPlayer& Obj();
    // Installs ip_player (not owned); null restores the platform's player.
    // Returns the player installed before, or null for the platform's.
    static SoundPlayer* Install(SoundPlayer* ip_player);
};

// Plays WAV files with QSound.
class PlatformSoundPlayer : public SoundPlayer {
public:
    void Play(const QString& i_path) override;
};
