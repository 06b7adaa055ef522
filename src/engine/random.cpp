#include "engine/random.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr std::int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr std::int32_t kMultiplier = 48271;
constexpr std::int32_t kQ = kModulus / kMultiplier;  // 44488
constexpr std::int32_t kR = kModulus % kMultiplier;  // 3399
constexpr std::int32_t kDefaultState = 0x1234;

std::int32_t g_state = kDefaultState;

// One step of the generator; Schrage's decomposition keeps every product
// inside 32 bits.
std::int32_t Step() {
  const std::int32_t hi = g_state / kQ;
  const std::int32_t lo = g_state % kQ;
  std::int32_t t = kMultiplier * lo - kR * hi;
  if (t < 0) t += kModulus;
  g_state = t;
  return t;
}

// A real in [0, 1) from two steps: bits 2-28 of the first give the coarse
// part and bits 3-28 of the second the fine part.
double Draw() {
  const std::int32_t s1 = Step();
  const std::int32_t s2 = Step();
  return ((s1 & 0x1FFFFFFC) + (s2 & 0x1FFFFFF8) / 134217728.0) / 536870912.0;
}

}  // namespace

void SeedRandom(int seed) {
  const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) & 0x7FFFFFFFu);
  g_state = (s == 0 || s == kModulus) ? kDefaultState : s;
}

int RandomState() { return g_state; }

int RandomInt(int lo, int hi) {
  const std::int64_t d = static_cast<std::int64_t>(hi) - lo;
  const double r = Draw();
  if (d > 0) return static_cast<int>(lo + static_cast<std::int64_t>(r * static_cast<double>(d + 1)));
  return static_cast<int>(hi + static_cast<std::int64_t>(r * static_cast<double>(1 - d)));
}

double RandomReal(double lo, double hi) {
  const double mn = lo < hi ? lo : hi;
  const double mx = lo < hi ? hi : lo;
  return mn + Draw() * (mx - mn);
}
