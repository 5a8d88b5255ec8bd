#pragma once

#include <QtGlobal>

// Where the program takes its random numbers from. The product uses the
// system generator; tests install a scripted source to get known values.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // 32 random bits.
    virtual quint32 Generate() = 0;
};

// The system generator (seeded by the operating system).
class SystemRandomSource : public RandomSource {
public:
    quint32 Generate() override;
};

// The source in use: the system generator unless one was installed.
RandomSource& GetRandomSource();
// Installs a source (null goes back to the system generator) and returns the
// previous one, or null when that was the system generator. The caller keeps
// ownership and must restore the previous source before destroying its own.
RandomSource* SetRandomSource(RandomSource* ip_source);
