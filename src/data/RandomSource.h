#pragma once

#include <QList>

#include <memory>

// The one process-wide source of uniform draws 0 <= r < 1. Never seeded: every program start
// yields the same sequence on every machine, and a second demo-data run continues it.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual double next() = 0;

    static RandomSource &instance();

    // Replaces the process-wide source for as long as it lives (tests).
    class Override
    {
    public:
        explicit Override(RandomSource &source);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        RandomSource *m_previous;
    };
};

// A 24-bit linear congruential generator written out here, so that the sequence does not
// depend on the standard library.
class DefaultRandomSource : public RandomSource
{
public:
    double next() override;

private:
    quint32 m_state = 0x50000;
};
