/*
 * Turns the harness's argument list into a HarnessOptions. Switches set a flag, and every other
 * option takes the next argument as its value, checked by the local number parsers or by
 * ParseScoreboardAddress. Parsing stops at the first problem and leaves a one-line reason in
 * error. Fields already set by then keep the values the loop gave them. After the loop,
 * --steer-only is refused unless --autoplay was also given.
 */
#include "harness/harness_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "scores/scoreboard.h"

namespace {

// Accepts only a complete base-10 number in [minimum, INT_MAX]. Empty text, trailing characters
// ("12x") or an out-of-range value all return false and leave out untouched. strtol skips leading
// spaces and takes a sign, so " 5" and "+5" pass.
bool ParseCount(const std::string& text, int minimum, int& out) {
  if (text.empty()) return false;
  // Cleared so that an ERANGE seen afterwards can only have come from this strtol.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The INT_MAX bound matters where long is 64-bit: "3000000000" fits a long there but not out.
  if (*end != '\0' || errno == ERANGE || v < minimum || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// "K:REST" with K >= 1.
bool ParsePrefixed(const std::string& text, int& k, std::string& rest) {
  const auto colon = text.find(':');
  // Both parts must be non-empty, so "5:", ":x" and "5" all fail. Only the first colon splits, so
  // "2:C:\dir" gives K 2 and REST "C:\dir".
  if (colon == std::string::npos || colon + 1 >= text.size()) return false;
  // rest is written before K is checked, so a bad K still changes rest.
  rest = text.substr(colon + 1);
  return ParseCount(text.substr(0, colon), 1, k);
}

}  // namespace

bool ParseHarnessOptions(const std::vector<std::string>& args, HarnessOptions& out, std::string& error) {
  // Starting from the defaults drops anything from an earlier parse, such as captures.
  out = HarnessOptions{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    // The switches take no value.
    if (opt == "--help" || opt == "-h") {
      out.help = true;
      continue;
    }
    if (opt == "--invulnerable") {
      out.invulnerable = true;
      continue;
    }
    if (opt == "--rss") {
      out.rss = true;
      continue;
    }
    if (opt == "--steer-only") {
      out.steerOnly = true;
      continue;
    }
    // Every remaining option needs a value. A final lone token is reported as needing one if it
    // starts with "--", otherwise as an unexpected argument.
    if (i + 1 >= args.size()) {
      error = opt.starts_with("--") ? opt + " needs a value" : "unexpected argument '" + opt + "'";
      return false;
    }
    // The value is consumed here, so it is never taken for an option, even when it starts with
    // "--".
    const std::string& value = args[++i];
    auto bad = [&]() {
      error = "bad value for " + opt + ": '" + value + "'";
      return false;
    };
    if (opt == "--workdir") {
      out.workdir = value;
    } else if (opt == "--seed") {
      errno = 0;
      char* end = nullptr;
      const long long v = std::strtoll(value.c_str(), &end, 10);
      // Allows -2147483648..4294967295, so a 32-bit seed can be given signed or unsigned. Since
      // C++20 the conversion to int is modulo 2^32: 4294967295 and -1 both give -1.
      if (value.empty() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > UINT_MAX) return bad();
      out.seed = static_cast<int>(static_cast<unsigned>(v));
    } else if (opt == "--script") {
      out.scriptFile = value;
    } else if (opt == "--frames") {
      if (!ParseCount(value, 1, out.frames)) return bad();
    } else if (opt == "--capture") {
      HarnessOptions::Capture c;
      // Each --capture appends, while --capture-every and --state-every overwrite any earlier
      // value.
      if (!ParsePrefixed(value, c.frame, c.file)) return bad();
      out.captures.push_back(c);
    } else if (opt == "--capture-every") {
      if (!ParsePrefixed(value, out.captureEvery, out.captureDir)) return bad();
    } else if (opt == "--level") {
      // ParseCount stores the value before the upper bound is checked, so "31" leaves level 31 in
      // out while returning false.
      if (!ParseCount(value, 1, out.level) || out.level > 30) return bad();
    } else if (opt == "--audio-wav") {
      out.audioWav = value;
    } else if (opt == "--state-every") {
      if (!ParsePrefixed(value, out.stateEvery, out.stateFile)) return bad();
    } else if (opt == "--scoreboard") {
      std::string host;
      int port = 0;
      // host and port only validate the text; the text itself is what is stored.
      if (!ParseScoreboardAddress(value, host, port)) return bad();
      out.scoreboard = value;
    } else if (opt == "--game-recordings") {
      out.gameRecordings = value;
    } else if (opt == "--autoplay") {
      int seed = 0;
      // ParseCount caps the value at INT_MAX, so larger seeds are refused although the field is
      // unsigned.
      if (!ParseCount(value, 0, seed)) return bad();
      out.autoplaySeed = static_cast<unsigned>(seed);
    } else {
      error = "unknown option '" + opt + "'";
      return false;
    }
  }
  // !autoplaySeed tests whether the optional holds a value, not whether it is zero, so "--autoplay
  // 0 --steer-only" is accepted.
  if (out.steerOnly && !out.autoplaySeed) {
    error = "--steer-only needs --autoplay";
    return false;
  }
  return true;
}
