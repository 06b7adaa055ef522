// The game's random numbers: one Park-Miller generator (multiplier 48271,
// modulus 2^31 - 1), seeded with 0x1234 until the game seeds it.
#pragma once

// state = seed AND 0x7FFFFFFF; a seed that gives 0 or 0x7FFFFFFF (0, -1,
// 0x7FFFFFFF, 0x80000000) selects the initial state 0x1234 instead.
void SeedRandom(int seed);
// The generator's state now: SeedRandom(RandomState()) carries on the same sequence.
int RandomState();
// A uniformly chosen integer between lo and hi inclusive; the bounds may come
// in either order.
int RandomInt(int lo, int hi);
// A uniformly chosen real in [min, max) of the two bounds.
double RandomReal(double lo, double hi);
