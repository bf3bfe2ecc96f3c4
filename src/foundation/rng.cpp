#include "foundation/rng.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

Random::Random()
    : m_state(Seed())
{
}

Random::Random(qint64 state)
{
    const qint64 last = m_modulus - 1;
    if (state >= 1 && state <= last) {
        m_state = static_cast<int>(state);
    } else {
        qint64 reduced = state % last;
        if (reduced < 0)
            reduced += last;
        m_state = static_cast<int>(reduced) + 1;
    }
}

Random::~Random() = default;

int Random::Seed()
{
    return static_cast<int>(QRandomGenerator::system()->generate() % 2147483646u) + 1;
}

qint64 Random::Next()
{
    // The product reaches about 3.6e13, so it is formed in 64 bits.
    m_state = static_cast<int>(static_cast<qint64>(m_state) * m_multiplier % m_modulus);
    return static_cast<qint64>(m_state) - 1;
}

qint64 NextRandom()
{
    // Guards the shared generator's state; the callers are rare.
    static QMutex lock;
    static Random generator;
    QMutexLocker locker(&lock);
    return generator.Next();
}
