// The millisecond clock and sleeping.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, 1 ms resolution; wraps around.
int ClockMillis();
// The clock as an unsigned reading, and the milliseconds from reading `from`
// to reading `to`: right across the clock's wrap-around (for spans under 24 days).
inline std::uint32_t ClockNow() { return static_cast<std::uint32_t>(ClockMillis()); }
inline int MillisFrom(std::uint32_t from, std::uint32_t to) { return static_cast<int>(to - from); }

// Suspends the game's thread for ms milliseconds (nothing for ms <= 0).
void SleepMillis(int ms);
