/*
 * Replays a text script as a platform. LoadScript parses lines into input events, joystick changes
 * and per-frame clock readings, keyed by frame and look, and holds them until the game reaches
 * them. Present ends a frame and releases the next frame's first-look actions; each PollEvents,
 * joystick count or joystick read is a further look at the frame being built and releases what was
 * set for it. Millis hands out the frame's recorded readings in order and moves virtual time to
 * them, while Sleep and WaitForEvent advance time only once no readings are left. Advancing time
 * pulls the matching number of audio frames from the opened audio callback.
 */
#include "engine/platform/virtual_platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace {

// Virtual time a game may wait for input with nothing left in the script before
// the run counts as stalled.
constexpr std::uint32_t kStallMs = 10 * 60 * 1000;
// Bounds on what one script may hold: clock readings in one frame, bytes of
// one embedded file.
constexpr std::size_t kMaxFrameReadings = 1000000;
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Names the script may use for keys with no single-character name; ScriptKeyCode and ScriptKeyName
// both search this table, so a name added here works in both directions.
const struct {
  const char* name;
  int code;
} kNamedKeys[] = {
    {"ESCAPE", 27}, {"RETURN", 13}, {"SPACE", 32}, {"BACKSPACE", 8}, {"LEFT", 37},
    {"UP", 38},     {"RIGHT", 39},  {"DOWN", 40},  {"LSHIFT", 160},  {"RSHIFT", 161},
    {"LCTRL", 162}, {"RCTRL", 163}, {"LALT", 164}, {"RALT", 165},
};

std::string Upper(std::string s) {
  // toupper is given the char as unsigned char, since a negative char value is outside its domain.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A decimal that fits an int; a larger one is refused, not cut down.
bool ParseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // strtol allows a leading sign or blanks; *end rejects trailing text such as '12x', and the
  // explicit range test catches values that fit a long wider than int without setting ERANGE.
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// A finite number: an axis or hat reading cannot be infinite or NaN.
bool ParseFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  // strtof also reads 'inf' and 'nan', which isfinite then turns away.
  return *end == '\0' && std::isfinite(out);
}

// Digits only, at most max.
bool ParseUnsigned(const std::string& s, std::uint64_t max, std::uint64_t& out) {
  // The digit test runs first because strtoull would otherwise accept a sign or blanks and turn
  // '-1' into a huge value.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  errno = 0;
  out = std::strtoull(s.c_str(), nullptr, 10);
  return errno != ERANGE && out <= max;
}

int AxisIndex(const std::string& name) {
  static const char* const names[] = {"X", "Y", "Z", "R", "U", "V"};
  for (int i = 0; i < 6; ++i) {
    if (Upper(name) == names[i]) return i;
  }
  return -1;
}

// "FRAME" or "FRAME.LOOK", both from 1.
bool ParseWhen(const std::string& text, int& frame, int& look) {
  const auto dot = text.find('.');
  look = 1;
  if (dot != std::string::npos && (!ParseInt(text.substr(dot + 1), look) || look < 1)) return false;
  // '12.3' gives frame 12, look 3; '12' gives look 1. The frame stays below INT_MAX because a key
  // tap puts its release at frame + 1.
  return ParseInt(text.substr(0, dot), frame) && frame >= 1 && frame < INT_MAX;
}

// Clock readings: the first as a number, each next one as +D or -D from the
// one before (the clock wraps around); "*K" after one means it was read K times.
bool ParseReadings(const std::vector<std::string>& words, std::vector<std::uint32_t>& out, std::string& why) {
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const auto star = w.find('*');
    const std::string value = w.substr(0, star);
    std::uint64_t count = 1, n = 0;
    if (star != std::string::npos && (!ParseUnsigned(w.substr(star + 1), kMaxFrameReadings, count) || count == 0)) {
      why = "bad repeat in clock reading '" + w + "'";
      return false;
    }
    const bool relative = !value.empty() && (value[0] == '+' || value[0] == '-');
    // Only later readings may be relative; the first sets the base.
    if ((relative && i == 0) || !ParseUnsigned(relative ? value.substr(1) : value, UINT32_MAX, n)) {
      why = i == 0 ? "clock takes readings in milliseconds, the first one whole, got '" + w + "'"
                   : "bad clock reading '" + w + "'";
      return false;
    }
    const auto v = static_cast<std::uint32_t>(n);
    // Example: '1000 +16*3 -2' gives 1000, 1016, 1016, 1016, 1014; '0 -1' wraps to 4294967295.
    last = !relative ? v : value[0] == '+' ? last + v : last - v;
    // Checked before inserting, so out never grows past the limit.
    if (out.size() + count > kMaxFrameReadings) {
      why = "more than " + std::to_string(kMaxFrameReadings) + " clock readings in one frame";
      return false;
    }
    out.insert(out.end(), count, last);
  }
  if (out.empty()) why = "clock takes at least one reading";
  return !out.empty();
}

// Names a script may give a file of the work folder: no folders, nothing hidden.
bool PlainFileName(const std::string& name) {
  // At most 64 characters of letters, digits, '.', '_' and '-'; with no '/' and no leading dot,
  // '.', '..' and hidden names are excluded.
  return !name.empty() && name.size() <= 64 && name[0] != '.' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
         });
}

// The rest of a line after its first words, without the blanks around it.
std::string Rest(std::istringstream& words) {
  std::string rest;
  std::getline(words, rest);
  const auto first = rest.find_first_not_of(" \t");
  // A trailing '\r' is dropped too, so a line ending in CR LF reads the same as one ending in LF.
  const auto last = rest.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : rest.substr(first, last - first + 1);
}

}  // namespace

int ScriptKeyCode(const std::string& rawName) {
  const std::string name = Upper(rawName);
  // A single letter or digit is its own character code.
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    return name[0];
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    int n = 0;
    // F1 to F12 map to 112 to 123; 'F13' fails here and is then refused by the later checks.
    if (ParseInt(name.substr(1), n) && n >= 1 && n <= 12) return 111 + n;
  }
  for (const auto& k : kNamedKeys) {
    if (name == k.name) return k.code;
  }
  int code = 0;
  // Any other name may be a decimal code, so '05' names code 5 while '5' names the digit key.
  if (ParseInt(name, code) && code >= 1 && code <= 255) return code;
  return 0;
}

std::string HexBytes(std::string_view bytes) {
  // Two lowercase digits per byte, high half first: bytes 0x01 and 0xAB give '01ab'.
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool AppendHex(std::string_view hex, std::string& bytes) {
  // Either case is accepted. An odd length fails before anything is appended, but a bad digit
  // fails after the earlier bytes were already appended.
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int b = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i + k])));
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      b = b * 16 + d;
    }
    bytes.push_back(static_cast<char>(b));
  }
  return true;
}

std::string ScriptKeyName(int code) {
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
  for (const auto& k : kNamedKeys) {
    if (code == k.code) return k.name;
  }
  // Unnamed codes come out in decimal. A code below 10 gets a leading 0, so that ScriptKeyCode
  // does not read it back as a digit key: 5 gives '05'.
  std::string name(code >= 112 && code <= 123 ? "F" : code < 10 ? "0" : "");
  name += std::to_string(code >= 112 && code <= 123 ? code - 111 : code);
  return name;
}

VirtualPlatform::VirtualPlatform() = default;
VirtualPlatform::~VirtualPlatform() = default;

bool VirtualPlatform::LoadScript(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  // Several actions may share a When; a multimap keeps equal keys in the order they were added, so
  // typed text keeps its order.
  std::multimap<When, Action> parsed;
  // Parsing works on copies of the setup, clock and last frame; they replace the live ones only
  // after the whole text parses, so a failing script changes nothing. Starting from the live
  // values lets scripts be loaded one after another.
  ScriptSetup setup = setup_;
  std::map<int, std::vector<std::uint32_t>> clock;
  int lastFrame = lastScriptFrame_;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // A comment starts at a '#' that begins the line or follows a blank.
    for (std::size_t i = 0; i < line.size(); ++i) {
      // A '#' inside a word, as in 'a#b', is kept.
      if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
        line.resize(i);
        break;
      }
    }
    std::istringstream words(line);
    std::string frameText, verb;
    if (!(words >> frameText)) continue;  // blank or comment-only line
    // A line whose first word does not start with a digit is a setting line.
    if (!std::isdigit(static_cast<unsigned char>(frameText[0]))) {
      // A line of settings, without a frame.
      verb = Upper(frameText);
      if (verb == "SEED") {
        std::string value;
        long long v = 0;
        char* end = nullptr;
        if (words >> value) {
          errno = 0;
          v = std::strtoll(value.c_str(), &end, 10);
        }
        // value.empty() is tested first, so end is read only after strtoll has set it; a second
        // word is refused.
        if (value.empty() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > UINT_MAX || (words >> value)) {
          return fail("seed takes one whole number");
        }
        // Values from INT_MIN up to UINT_MAX are accepted; -1 and 4294967295 pass through the same
        // unsigned value and so give the same seed.
        setup.seed = static_cast<int>(static_cast<unsigned>(v));
      } else if (verb == "RETRACE") {
        const std::string answer = Upper(Rest(words));
        if (answer != "YES" && answer != "NO") return fail("retrace takes yes or no");
        setup.retrace = answer == "YES";
      } else if (verb == "FILE") {
        std::string name, data, extra;
        // A missing word leaves its string empty: 'file NAME' alone makes an empty file, and
        // further 'file NAME HEX' lines append to it.
        words >> name >> data >> extra;
        if (!PlainFileName(name)) return fail("file takes a plain file name, not '" + name + "'");
        if (!extra.empty()) return fail("file takes a name and its bytes in hexadecimal, or none");
        auto it = std::find_if(setup.files.begin(), setup.files.end(), [&](const auto& f) { return f.name == name; });
        const bool first = it == setup.files.end();
        if (first) it = setup.files.insert(setup.files.end(), {name, std::string()});
        // 'none' leaves the file with no bytes at all, which differs from an empty file. It is
        // allowed only on the file's first line, which includes lines from earlier loads, and no
        // bytes may follow it.
        if (Upper(data) == "NONE") {
          if (!first) return fail("file " + name + " is given twice");
          it->bytes.reset();
        } else if (!it->bytes || !AppendHex(data, *it->bytes)) {
          return fail(it->bytes ? "bad hexadecimal bytes for " + name : "file " + name + " was given as none");
        } else if (it->bytes->size() > kMaxFileBytes) {
          return fail("file " + name + " is over " + std::to_string(kMaxFileBytes) + " bytes");
        }
      } else if (verb == "END") {
        setup.end = Rest(words);
        if (setup.end->empty()) return fail("end takes the state line of the game's end");
      } else {
        return fail("frame number expected, got '" + frameText + "'");
      }
      continue;
    }
    int frame = 0, look = 1;
    if (!ParseWhen(frameText, frame, look)) {
      return fail("frame number (or FRAME.LOOK, both from 1) expected, got '" + frameText + "'");
    }
    if (!(words >> verb)) return fail("action expected after the frame number");
    verb = Upper(verb);
    const When when{frame, look};
    lastFrame = std::max(lastFrame, frame);
    std::vector<std::string> args;
    std::string w;
    Action a;
    if (verb == "TYPE") {
      // The rest of the line, after one blank, is typed as it stands.
      std::string rest;
      std::getline(words, rest);
      // Only one blank after the verb is dropped, so any further leading spaces are typed;
      // trailing blanks are not typed.
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
      for (unsigned char c : rest) {
        a = Action{};
        a.event = {InputEventType::Char, c};
        parsed.emplace(when, a);
      }
      continue;
    }
    if (verb == "STATE" || verb == "CLOCK") {
      if (frameText.find('.') != std::string::npos) {
        return fail(std::string(verb == "STATE" ? "state" : "clock") + " takes a frame, not a look");
      }
      if (verb == "STATE") {
        const std::string state = Rest(words);
        if (state.empty()) return fail("state takes the state line after the frame");
        // A later state line for the same frame replaces the earlier one.
        setup.states[frame] = state;
        continue;
      }
      while (words >> w) args.push_back(w);
      std::vector<std::uint32_t> readings;
      std::string why;
      if (!ParseReadings(args, readings, why)) return fail(why);
      // A frame may have its clock given only once, counting earlier loads whose readings are not
      // used yet.
      if (clock.count(frame) != 0 || clock_.count(frame) != 0) {
        return fail("frame " + std::to_string(frame) + " has its clock already");
      }
      clock.emplace(frame, std::move(readings));
      continue;
    }
    while (words >> w) args.push_back(w);
    if (verb == "KEY") {
      const bool raw = args.size() == 3 && Upper(args[2]) == "RAW";
      if (args.size() != 2 && !raw) return fail("key takes down|up|tap, a key name and perhaps raw");
      const std::string how = Upper(args[0]);
      const int code = ScriptKeyCode(args[1]);
      if (code == 0) return fail("unknown key '" + args[1] + "'");
      if (how != "DOWN" && how != "UP" && how != "TAP") return fail("key takes down, up or tap");
      if (raw && how == "UP") return fail("a key going up types nothing: raw is for down or tap");
      if (how == "DOWN" || how == "TAP") {
        a.event = {InputEventType::KeyDown, code};
        parsed.emplace(when, a);
        // These keys also type their control character, as on the real
        // keyboard, unless the line says raw.
        if (!raw && (code == 8 || code == 9 || code == 13 || code == 27)) {
          Action typed;
          typed.event = {InputEventType::Char, code};
          parsed.emplace(when, typed);
        }
      }
      if (how == "UP" || how == "TAP") {
        a.event = {InputEventType::KeyUp, code};
        // A tap's release goes to the next frame's first look, so it is released by the Present
        // that ends the tap's frame; lastFrame counts that frame too.
        parsed.emplace(how == "TAP" ? When{frame + 1, 1} : when, a);
        lastFrame = std::max(lastFrame, how == "TAP" ? frame + 1 : frame);
      }
    } else if (verb == "CHAR") {
      int c = 0;
      if (args.size() != 1 || !ParseInt(args[0], c) || c < 1 || c > 255) {
        return fail("char takes a character code 1-255");
      }
      a.event = {InputEventType::Char, c};
      parsed.emplace(when, a);
    } else if (verb == "MOUSE") {
      if (args.empty()) return fail("mouse takes move X Y, down B, up B or wheel STEPS");
      const std::string how = Upper(args[0]);
      if (how == "MOVE") {
        int x = 0, y = 0;
        if (args.size() != 3 || !ParseInt(args[1], x) || !ParseInt(args[2], y)) return fail("mouse move takes X Y");
        a.event = {InputEventType::MouseMove, 0, x, y};
      } else if (how == "DOWN" || how == "UP") {
        int b = 0;
        if (args.size() != 2 || !ParseInt(args[1], b) || b < 1 || b > 3) return fail("mouse button must be 1, 2 or 3");
        a.event = {how == "DOWN" ? InputEventType::MouseDown : InputEventType::MouseUp, b};
      } else if (how == "WHEEL") {
        int steps = 0;
        if (args.size() != 2 || !ParseInt(args[1], steps)) return fail("mouse wheel takes a number of steps");
        a.event = {InputEventType::MouseWheel, steps};
      } else {
        return fail("mouse takes move, down, up or wheel");
      }
      parsed.emplace(when, a);
    } else if (verb == "FOCUS") {
      const std::string how = args.size() == 1 ? Upper(args[0]) : "";
      if (how != "LOST" && how != "GAINED") return fail("focus takes lost or gained");
      a.event = {how == "LOST" ? InputEventType::FocusLost : InputEventType::FocusGained};
      parsed.emplace(when, a);
    } else if (verb == "QUIT") {
      if (!args.empty()) return fail("quit takes nothing");
      a.event = {InputEventType::Quit};
      parsed.emplace(when, a);
    } else if (verb == "JOY") {
      if (args.size() < 2) return fail("joy takes plug, unplug, axis or button and a port");
      const std::string how = Upper(args[0]);
      if (!ParseInt(args[1], a.port) || a.port < 0 || a.port > 255) return fail("joy port must be 0-255");
      if (how == "PLUG") {
        a.kind = Action::Kind::JoyPlug;
        // For a plug, index holds the axis count and count holds the button count.
        if (args.size() != 4 || !ParseInt(args[2], a.index) || !ParseInt(args[3], a.count) || a.index < 0 ||
            a.index > 6 || a.count < 0 || a.count > 32) {
          return fail("joy plug takes PORT AXES(0-6) BUTTONS(0-32)");
        }
      } else if (how == "UNPLUG") {
        a.kind = Action::Kind::JoyUnplug;
      } else if (how == "AXIS") {
        // A hat value is a fraction of a turn; Apply turns any negative value into -1.
        if (args.size() != 4 || !ParseFloat(args[3], a.value)) return fail("joy axis takes PORT NAME VALUE");
        if (Upper(args[2]) == "HAT") {
          a.kind = Action::Kind::JoyHat;
        } else {
          a.kind = Action::Kind::JoyAxis;
          a.index = AxisIndex(args[2]);
          if (a.index < 0) return fail("joy axis name must be X, Y, Z, R, U, V or HAT");
        }
      } else if (how == "BUTTON") {
        a.kind = Action::Kind::JoyButton;
        const std::string state = args.size() == 4 ? Upper(args[3]) : "";
        if (args.size() != 4 || !ParseInt(args[2], a.index) || a.index < 0 || a.index > 31 ||
            (state != "DOWN" && state != "UP")) {
          return fail("joy button takes PORT BUTTON(0-31) down|up");
        }
        // The button state travels as value 1 or 0.
        a.value = state == "DOWN" ? 1.0f : 0.0f;
      } else {
        return fail("joy takes plug, unplug, axis or button");
      }
      parsed.emplace(when, a);
    } else {
      return fail("unknown action '" + verb + "'");
    }
  }
  // Actions at or before what has already been released are applied at once; the rest wait in
  // script_.
  for (auto& [when, action] : parsed) Schedule(when.first, action, when.second);
  for (auto& [frame, readings] : clock) {
    // lastClockFrame_ bounds where Millis counts a missing reading as a mismatch.
    lastClockFrame_ = std::max(lastClockFrame_, frame);
    lastFrame = std::max(lastFrame, frame);
    clock_.emplace(frame, std::move(readings));
  }
  for (const auto& [frame, state] : setup.states) lastFrame = std::max(lastFrame, frame);
  lastScriptFrame_ = lastFrame;
  setup_ = std::move(setup);
  return true;
}

// Starts frame and look counting again from zero without touching queued actions, unused clock
// readings or virtual time; the next Millis sets the clock straight to its reading instead of
// advancing to it.
void VirtualPlatform::RestartFrames() {
  frames_ = 0;
  looks_ = 0;
  released_ = {0, 0};
  clockFrame_ = 0;
  frameClock_.clear();
  clockRead_ = 0;
  jumpToReading_ = true;
}

void VirtualPlatform::Schedule(int frame, const Action& action, int look) {
  // When is ordered by frame, then by look.
  if (When{frame, look} <= released_) {
    Apply(action);
  } else {
    script_.emplace(When{frame, look}, action);
  }
}

void VirtualPlatform::ReleaseActionsUpTo(When when) {
  // upper_bound includes actions at exactly when.
  auto end = script_.upper_bound(when);
  // Any release resets the idle count that leads to onStall.
  if (end != script_.begin()) idleMs_ = 0;
  for (auto it = script_.begin(); it != end; ++it) Apply(it->second);
  script_.erase(script_.begin(), end);
  // released_ never moves back: after WaitForEvent releases {next, INT_MAX}, a later Present's
  // {frames_ + 1, 1} is smaller.
  released_ = std::max(released_, when);
}

void VirtualPlatform::Look() {
  ++looks_;
  // frames_ counts presented frames, so the frame being built is frames_ + 1; the first look after
  // a Present is look 1.
  const When now{frames_ + 1, looks_};
  if (!script_.empty() && script_.begin()->first <= now) ReleaseActionsUpTo(now);
}

std::size_t VirtualPlatform::ReadingsLeft() {
  // Readings are loaded when the frame being built changes and are moved out of clock_, so each
  // frame's readings are used once; RestartFrames sets clockFrame_ to 0 to force a reload.
  if (clockFrame_ != frames_ + 1) {
    clockFrame_ = frames_ + 1;
    clockRead_ = 0;
    frameClock_.clear();
    if (auto it = clock_.find(clockFrame_); it != clock_.end()) {
      frameClock_ = std::move(it->second);
      clock_.erase(it);
    }
  }
  return frameClock_.size() - clockRead_;
}

std::uint32_t VirtualPlatform::Millis() {
  if (ReadingsLeft() == 0) {
    // A read the recorded game did not make: the replay has left it.
    if (frames_ < lastClockFrame_ && clockMismatch_ == 0) clockMismatch_ = frames_ + 1;
    return now_;
  }
  const std::uint32_t reading = frameClock_[clockRead_++];
  // The first read after a restart sets the clock to the reading instead of advancing through the
  // gap.
  if (std::exchange(jumpToReading_, false)) now_ = reading;
  // The difference is taken as signed so a wrap is crossed: now 4294967290 and reading 6 give 12
  // ms ahead. A reading behind now leaves virtual time unchanged, though the reading is still
  // returned.
  const auto ahead = static_cast<std::int32_t>(reading - now_);
  if (ahead > 0) Advance(static_cast<std::uint32_t>(ahead));
  return reading;
}

void VirtualPlatform::Sleep(std::uint32_t ms) {
  // While a frame has recorded readings left, they say where the clock goes.
  if (ReadingsLeft() == 0) Advance(ms);
}

void VirtualPlatform::Apply(const Action& a) {
  if (a.kind == Action::Kind::Event) {
    pending_.push_back(a.event);
    return;
  }
  // Ports grow on demand; an action on a port never plugged then finds zero axes and buttons and
  // changes nothing.
  if (a.port >= static_cast<int>(pads_.size())) pads_.resize(a.port + 1);
  Pad& pad = pads_[a.port];
  switch (a.kind) {
    case Action::Kind::JoyPlug:
      pad = Pad{};
      pad.plugged = true;
      pad.axes = a.index;
      pad.buttons = a.count;
      break;
    case Action::Kind::JoyUnplug:
      pad = Pad{};
      break;
    case Action::Kind::JoyAxis:
      // Axes beyond the count given at plug time are ignored; values are clamped to -1..1.
      if (a.index < pad.axes) pad.reading.axis[a.index] = std::clamp(a.value, -1.0f, 1.0f);
      break;
    case Action::Kind::JoyHat:
      // Whole turns drop out: 1.25 points the same way as 0.25.
      pad.reading.hat = a.value < 0 ? -1 : static_cast<int>(std::fmod(a.value, 1.0f) * 36000.0f + 0.5f) % 36000;
      break;
    case Action::Kind::JoyButton:
      if (a.index < pad.buttons) {
        // The parser keeps the index at 31 or less, so the shift stays within 32 bits.
        const std::uint32_t bit = 1u << a.index;
        pad.reading.buttons = a.value != 0 ? (pad.reading.buttons | bit) : (pad.reading.buttons & ~bit);
      }
      break;
    case Action::Kind::Event:
      break;
  }
  // Unplugged trailing ports vanish, as they do from the system's list.
  while (!pads_.empty() && !pads_.back().plugged) pads_.pop_back();
}

void VirtualPlatform::Advance(std::uint32_t ms) {
  now_ += ms;
  if (audioPull_ == nullptr || ms == 0) return;
  // The sub-frame remainder carries over: at 44100 Hz, 16 ms gives 705 frames with 600 left over,
  // and the next 16 ms gives 706.
  std::uint64_t total = audioRemainder_ + static_cast<std::uint64_t>(ms) * static_cast<std::uint64_t>(audioRate_);
  std::uint64_t frames = total / 1000;
  audioRemainder_ = total % 1000;
  while (frames > 0) {
    // Pulled in chunks no larger than the buffer size given to OpenAudio.
    const int n = static_cast<int>(std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(audioBuffer_)));
    // Two floats per audio frame, zeroed before each pull.
    audioScratch_.assign(static_cast<std::size_t>(n) * 2, 0.0f);
    audioPull_(audioUser_, audioScratch_.data(), n);
    if (captureAudio_) audio_.insert(audio_.end(), audioScratch_.begin(), audioScratch_.end());
    frames -= static_cast<std::uint64_t>(n);
  }
}

bool VirtualPlatform::OpenDisplay(int width, int height, bool) {
  // A blank frame of the display's size until the first Present.
  lastFrame_.assign(static_cast<std::size_t>(width) * height, 0);
  // Frame 1's first-look actions become pending as soon as the display opens.
  ReleaseActionsUpTo({1, 1});
  return true;
}

void VirtualPlatform::Present(const std::uint32_t* argb, int width, int height) {
  // Readings left unread when the frame ends mark this frame as a clock mismatch.
  if (ReadingsLeft() > 0 && clockMismatch_ == 0) clockMismatch_ = frames_ + 1;
  ++frames_;
  looks_ = 0;
  idleMs_ = 0;
  // The frame is copied only when keepLastFrame_ asks for it.
  if (keepLastFrame_) lastFrame_.assign(argb, argb + static_cast<std::size_t>(width) * height);
  if (onPresent) onPresent(frames_, argb);
  ReleaseActionsUpTo({frames_ + 1, 1});
}

void VirtualPlatform::PollEvents(std::vector<InputEvent>& out) {
  Look();
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void VirtualPlatform::WaitForEvent(int timeoutMs) {
  if (!pending_.empty()) return;
  // At least 1 ms, so a zero timeout still moves virtual time and the stall count.
  const auto ms = static_cast<std::uint32_t>(std::max(timeoutMs, 1));
  if (ReadingsLeft() == 0) Advance(ms);
  if (!script_.empty()) {
    // A later look of this frame comes as the game looks again. Nothing is
    // drawn while the game waits, so a later frame's actions arrive now rather
    // than never, except in a recording, which gave the game no input then.
    const int next = script_.begin()->first.first;
    // The next action belongs to the frame being built, so the game's next look releases it.
    if (next <= frames_ + 1) return;
    if (!PlaysRecording()) {
      // INT_MAX releases every look of that frame at once.
      ReleaseActionsUpTo({next, INT_MAX});
      return;
    }
  }
  idleMs_ += ms;
  // Idle time also builds up when the script is empty.
  if (idleMs_ >= kStallMs && onStall) onStall();
}

void VirtualPlatform::WarpPointer(int x, int y) {
  // Outside a recording, the warp comes back to the game as a MouseMove to the new point; a
  // recording queues nothing.
  if (!PlaysRecording()) pending_.push_back({InputEventType::MouseMove, 0, x, y});
}

int VirtualPlatform::JoystickIdCount() {
  // Counting joysticks is a look too. The count includes unplugged ports below the highest plugged
  // one, and ReadJoystick returns false for those.
  Look();
  return static_cast<int>(pads_.size());
}

bool VirtualPlatform::ReadJoystick(int id, JoyReading& out) {
  Look();
  if (id < 0 || id >= static_cast<int>(pads_.size()) || !pads_[id].plugged) return false;
  out = pads_[id].reading;
  return true;
}

bool VirtualPlatform::OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) {
  // Only one audio callback at a time; zero or negative rates and buffer sizes are refused.
  if (audioPull_ != nullptr || pull == nullptr || sampleRate <= 0 || bufferFrames <= 0) return false;
  audioPull_ = pull;
  audioUser_ = user;
  audioRate_ = sampleRate;
  audioBuffer_ = bufferFrames;
  // A fresh start to the sub-frame remainder that Advance carries.
  audioRemainder_ = 0;
  return true;
}

void VirtualPlatform::CloseAudio() {
  // After this, Advance only moves the clock.
  audioPull_ = nullptr;
  audioUser_ = nullptr;
}
