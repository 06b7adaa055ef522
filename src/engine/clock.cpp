/*
 * Reads and sleeps on the platform's millisecond timer, truncating readings to int.
 */
#include "engine/clock.h"

#include "engine/platform/platform.h"

int ClockMillis() { return static_cast<int>(GetPlatform()->Millis()); }

void SleepMillis(int ms) {
  // A zero or negative wait returns at once, without reaching the platform.
  if (ms > 0) GetPlatform()->Sleep(static_cast<std::uint32_t>(ms));
}
