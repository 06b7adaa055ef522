// The millisecond clock and sleeping.
#pragma once

// Milliseconds since an arbitrary start, 1 ms resolution; wraps around.
int ClockMillis();
// Suspends the game's thread for ms milliseconds (nothing for ms <= 0).
void SleepMillis(int ms);
