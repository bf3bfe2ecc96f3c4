#pragma once

// The minimal standard pseudo-random generator of Park and Miller (multiplicative
// congruential, multiplier 16807, modulus 2^31 - 1; "Random number generators: good ones are
// hard to find", CACM 31(10), 1988). Not for secrets: its output follows from its state.
//
// NextRandom serves the process; the preferences dialog draws the installation number
// pref_loginKey from it once per installation.

#include <QtGlobal>

class Random
{
public:
    // State from Seed().
    Random();
    // State `state` for reproducible sequences; a value outside 1 ... 2147483646 is reduced
    // into that range.
    explicit Random(qint64 state);
    virtual ~Random();

    // A starting state in 1 ... 2147483646, drawn from the system's entropy source so that the
    // installation numbers made from the first values cannot be guessed from the start time.
    static int Seed();

    // Advances the state and returns state - 1: 0 ... 2147483645.
    qint64 Next();

    int State() const { return m_state; }

private:
    const int m_modulus = 2147483647;
    const int m_multiplier = 16807;
    int m_state = 1;
};

// Random::Next of the process-wide generator, created on the first call. Any thread.
qint64 NextRandom();
