#include "data/RandomSource.h"

#include "data/KundoraError.h"

namespace {

RandomSource *&current()
{
    static DefaultRandomSource fallback;
    static RandomSource *source = &fallback;
    return source;
}

} // namespace

RandomSource &RandomSource::instance()
{
    return *current();
}

RandomSource::Override::Override(RandomSource &source)
    : m_previous(current())
{
    current() = &source;
}

RandomSource::Override::~Override()
{
    current() = m_previous;
}

double DefaultRandomSource::next()
{
    // x' = (x * 1140671485 + 12820163) mod 2^24, starting from 0x50000: the classic BASIC
    // generator, so the demo data of every program start is the same everywhere.
    m_state = (m_state * 1140671485u + 12820163u) & 0xFFFFFFu;
    return double(float(m_state) / 16777216.0f);
}
