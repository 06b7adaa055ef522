#include "engine/platform/virtual_platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// Virtual time a game may wait for input with nothing left in the script before
// the run counts as stalled.
constexpr std::uint32_t kStallMs = 10 * 60 * 1000;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A decimal that fits an int; a larger one is refused, not cut down.
bool ParseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// A finite number: an axis or hat reading cannot be infinite or NaN.
bool ParseFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return *end == '\0' && std::isfinite(out);
}

int AxisIndex(const std::string& name) {
  static const char* const names[] = {"X", "Y", "Z", "R", "U", "V"};
  for (int i = 0; i < 6; ++i) {
    if (Upper(name) == names[i]) return i;
  }
  return -1;
}

}  // namespace

int ScriptKeyCode(const std::string& rawName) {
  const std::string name = Upper(rawName);
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    return name[0];
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    int n = 0;
    if (ParseInt(name.substr(1), n) && n >= 1 && n <= 12) return 111 + n;
  }
  static const struct {
    const char* name;
    int code;
  } named[] = {
      {"ESCAPE", 27}, {"RETURN", 13}, {"SPACE", 32}, {"BACKSPACE", 8}, {"LEFT", 37},
      {"UP", 38},     {"RIGHT", 39},  {"DOWN", 40},  {"LSHIFT", 160},  {"RSHIFT", 161},
      {"LCTRL", 162}, {"RCTRL", 163}, {"LALT", 164}, {"RALT", 165},
  };
  for (const auto& k : named) {
    if (name == k.name) return k.code;
  }
  int code = 0;
  if (ParseInt(name, code) && code >= 1 && code <= 255) return code;
  return 0;
}

VirtualPlatform::VirtualPlatform() = default;
VirtualPlatform::~VirtualPlatform() = default;

bool VirtualPlatform::LoadScript(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  std::multimap<int, Action> parsed;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // A comment starts at a '#' that begins the line or follows a blank.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
        line.resize(i);
        break;
      }
    }
    std::istringstream words(line);
    std::string frameText, verb;
    if (!(words >> frameText)) continue;  // blank or comment-only line
    int frame = 0;
    // The last frame number is kept free so that a tap can release its key on the next frame.
    if (!ParseInt(frameText, frame) || frame < 1 || frame == INT_MAX) {
      return fail("frame number expected, got '" + frameText + "'");
    }
    if (!(words >> verb)) return fail("action expected after the frame number");
    verb = Upper(verb);
    std::vector<std::string> args;
    std::string w;
    Action a;
    if (verb == "TYPE") {
      // The rest of the line, after one blank, is typed as it stands.
      std::string rest;
      std::getline(words, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
      for (unsigned char c : rest) {
        a = Action{};
        a.event = {InputEventType::Char, c};
        parsed.emplace(frame, a);
      }
      continue;
    }
    while (words >> w) args.push_back(w);
    if (verb == "KEY") {
      if (args.size() != 2) return fail("key takes down|up|tap and a key name");
      const std::string how = Upper(args[0]);
      const int code = ScriptKeyCode(args[1]);
      if (code == 0) return fail("unknown key '" + args[1] + "'");
      if (how == "DOWN" || how == "TAP") {
        a.event = {InputEventType::KeyDown, code};
        parsed.emplace(frame, a);
        // These keys also type their control character, as on the real keyboard.
        if (code == 8 || code == 9 || code == 13 || code == 27) {
          Action typed;
          typed.event = {InputEventType::Char, code};
          parsed.emplace(frame, typed);
        }
      }
      if (how == "UP" || how == "TAP") {
        a.event = {InputEventType::KeyUp, code};
        parsed.emplace(how == "TAP" ? frame + 1 : frame, a);
      }
      if (how != "DOWN" && how != "UP" && how != "TAP") return fail("key takes down, up or tap");
    } else if (verb == "MOUSE") {
      if (args.empty()) return fail("mouse takes move X Y, down B or up B");
      const std::string how = Upper(args[0]);
      if (how == "MOVE") {
        int x = 0, y = 0;
        if (args.size() != 3 || !ParseInt(args[1], x) || !ParseInt(args[2], y)) return fail("mouse move takes X Y");
        a.event = {InputEventType::MouseMove, 0, x, y};
      } else if (how == "DOWN" || how == "UP") {
        int b = 0;
        if (args.size() != 2 || !ParseInt(args[1], b) || b < 1 || b > 3) return fail("mouse button must be 1, 2 or 3");
        a.event = {how == "DOWN" ? InputEventType::MouseDown : InputEventType::MouseUp, b};
      } else {
        return fail("mouse takes move, down or up");
      }
      parsed.emplace(frame, a);
    } else if (verb == "JOY") {
      if (args.size() < 2) return fail("joy takes plug, unplug, axis or button and a port");
      const std::string how = Upper(args[0]);
      if (!ParseInt(args[1], a.port) || a.port < 0 || a.port > 255) return fail("joy port must be 0-255");
      if (how == "PLUG") {
        a.kind = Action::Kind::JoyPlug;
        if (args.size() != 4 || !ParseInt(args[2], a.index) || !ParseInt(args[3], a.count) || a.index < 0 ||
            a.index > 6 || a.count < 0 || a.count > 32) {
          return fail("joy plug takes PORT AXES(0-6) BUTTONS(0-32)");
        }
      } else if (how == "UNPLUG") {
        a.kind = Action::Kind::JoyUnplug;
      } else if (how == "AXIS") {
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
        a.value = state == "DOWN" ? 1.0f : 0.0f;
      } else {
        return fail("joy takes plug, unplug, axis or button");
      }
      parsed.emplace(frame, a);
    } else {
      return fail("unknown action '" + verb + "'");
    }
  }
  for (auto& [frame, action] : parsed) Schedule(frame, action);
  return true;
}

void VirtualPlatform::Schedule(int frame, const Action& action) {
  if (frame <= released_) {
    Apply(action);
  } else {
    script_.emplace(frame, action);
  }
}

void VirtualPlatform::ReleaseActionsUpTo(int frame) {
  auto end = script_.upper_bound(frame);
  for (auto it = script_.begin(); it != end; ++it) Apply(it->second);
  script_.erase(script_.begin(), end);
  released_ = std::max(released_, frame);
  idleMs_ = 0;
}

void VirtualPlatform::Apply(const Action& a) {
  if (a.kind == Action::Kind::Event) {
    pending_.push_back(a.event);
    return;
  }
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
      if (a.index < pad.axes) pad.reading.axis[a.index] = std::clamp(a.value, -1.0f, 1.0f);
      break;
    case Action::Kind::JoyHat:
      // Whole turns drop out: 1.25 points the same way as 0.25.
      pad.reading.hat = a.value < 0 ? -1 : static_cast<int>(std::fmod(a.value, 1.0f) * 36000.0f + 0.5f) % 36000;
      break;
    case Action::Kind::JoyButton:
      if (a.index < pad.buttons) {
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
  std::uint64_t total = audioRemainder_ + static_cast<std::uint64_t>(ms) * static_cast<std::uint64_t>(audioRate_);
  std::uint64_t frames = total / 1000;
  audioRemainder_ = total % 1000;
  while (frames > 0) {
    const int n = static_cast<int>(std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(audioBuffer_)));
    audioScratch_.assign(static_cast<std::size_t>(n) * 2, 0.0f);
    audioPull_(audioUser_, audioScratch_.data(), n);
    if (captureAudio_) audio_.insert(audio_.end(), audioScratch_.begin(), audioScratch_.end());
    frames -= static_cast<std::uint64_t>(n);
  }
}

bool VirtualPlatform::OpenDisplay(int width, int height, bool) {
  lastFrame_.assign(static_cast<std::size_t>(width) * height, 0);
  ReleaseActionsUpTo(1);
  return true;
}

void VirtualPlatform::Present(const std::uint32_t* argb, int width, int height) {
  ++frames_;
  lastFrame_.assign(argb, argb + static_cast<std::size_t>(width) * height);
  if (onPresent) onPresent(frames_, argb);
  ReleaseActionsUpTo(frames_ + 1);
}

void VirtualPlatform::PollEvents(std::vector<InputEvent>& out) {
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void VirtualPlatform::WaitForEvent(int timeoutMs) {
  if (!pending_.empty()) return;
  Advance(static_cast<std::uint32_t>(std::max(timeoutMs, 1)));
  if (!script_.empty()) {
    // Nothing is drawn while the game waits, so the next scripted frame's
    // actions arrive now rather than never.
    ReleaseActionsUpTo(script_.begin()->first);
    return;
  }
  idleMs_ += static_cast<std::uint32_t>(std::max(timeoutMs, 1));
  if (idleMs_ >= kStallMs && onStall) onStall();
}

void VirtualPlatform::WarpPointer(int x, int y) { pending_.push_back({InputEventType::MouseMove, 0, x, y}); }

bool VirtualPlatform::ReadJoystick(int id, JoyReading& out) {
  if (id < 0 || id >= static_cast<int>(pads_.size()) || !pads_[id].plugged) return false;
  out = pads_[id].reading;
  return true;
}

bool VirtualPlatform::OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) {
  if (audioPull_ != nullptr || pull == nullptr || sampleRate <= 0 || bufferFrames <= 0) return false;
  audioPull_ = pull;
  audioUser_ = user;
  audioRate_ = sampleRate;
  audioBuffer_ = bufferFrames;
  audioRemainder_ = 0;
  return true;
}

void VirtualPlatform::CloseAudio() {
  audioPull_ = nullptr;
  audioUser_ = nullptr;
}
