#pragma once
// A binary symmetric channel on one transmitted code word. It draws from the
// process-wide generator (ostrel::crt::Rand), which it seeds from the time
// only on its first use in the process; other modules reseed the same
// generator, so the draws follow whatever seed was set last.

// index with each of its lowest codeLength bits flipped with probability p.
// The first draw decides the highest of those bits. p <= 0 returns index and
// draws nothing; codeLength < 1 returns index.
int SbcChannelErrors(int index, int codeLength, float p);

// The seed taken on first use (0 before it).
unsigned SbcChannelSeed();
// Test hook: forget the seed, so the next call with p > 0 seeds again.
void SbcResetChannelSeedForTesting();
