#pragma once

#include <cstdint>

// The engine's own pseudo-random generator, so that a seed gives the same
// draws on every system: an additive lagged-Fibonacci generator over 31
// words (lags 31 and 3) seeded by a multiplicative congruential sequence,
// giving 31-bit values. It is the generator behind the C library's rand() on
// GNU systems, so the draws there match that rand() for the same seed.
void random_seed(std::uint32_t seed);

// The next value, from 0 to 2^31 - 1.
std::uint32_t random_next();
