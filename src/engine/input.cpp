/*
 * Keeps one process-wide input state that only platform events feed. Each public query first pumps
 * pending events through Apply, which turns key and button downs into held flags and press counts
 * and queues typed characters in a ring, then reads or consumes that state. Joypads are not fed by
 * events: PollPad reads them on demand, CountJoypads maps port numbers to system identifiers, and
 * padIdRead ties each port's stored state to the device it came from. SaveInputState writes the
 * whole state as words, and RestoreInputState parses them into a fresh state that replaces the
 * live one only if every field parses.
 */
#include "engine/input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/platform/platform.h"

namespace {

constexpr int kKeys = 256;
constexpr int kCharQueue = 256;
constexpr int kButtons = 4;        // index 1-3 used
constexpr int kMaxPads = 256;      // joypads counted
// Only ports below this have stored Pad state; padIds may list up to kMaxPads identifiers, but
// ports from 16 up are never read.
constexpr int kReadablePads = 16;  // joypads that can be read
// Presses are counted for buttons 0-15 only, though the held mask keeps all 32 bits.
constexpr int kCountedButtons = 16;
// Indexed by JoyAxisId minus 1.
constexpr int kAxes = 11;
// How long WaitAnyKey sleeps in the platform between looks at the keys.
constexpr int kWaitSliceMs = 100;

// down is the held flag per code; hits counts down transitions not yet consumed by KeyHitCount or
// WaitAnyKey.
struct Keyboard {
  std::array<bool, kKeys> down{};
  std::array<int, kKeys> hits{};
  // Ring buffer of typed characters.
  std::array<std::uint8_t, kCharQueue> chars{};
  // charHead is the oldest queued character and charCount how many follow it, so the next free
  // slot is (charHead + charCount) % kCharQueue.
  int charHead = 0;
  int charCount = 0;
};

struct Mouse {
  int x = 0, y = 0;
  std::array<bool, kButtons> down{};
  std::array<int, kButtons> hits{};
  int wheel = 0;
};

struct Pad {
  // The mask from the previous reading, kept so the next read can tell new presses from buttons
  // still held.
  std::uint32_t buttons = 0;
  std::array<float, kAxes> axes{};  // X, Y, Z, R, U, V, Yaw, Pitch, Roll, Hat, Wheel
  std::array<int, kCountedButtons> hits{};
};

struct InputState {
  Keyboard keys;
  Mouse mouse;
  bool counted = false;        // CountJoypads has run at least once
  std::vector<int> padIds;     // system identifier of each counted joypad
  std::array<Pad, kReadablePads> pads{};
  std::array<int, kReadablePads> padIdRead{};  // identifier each pad's state belongs to
  std::vector<InputEvent> events;              // reused between pumps
  void (*quitHook)() = nullptr;
};

// Built on first use with padIdRead at -1 for every port, so the first reading of any device
// counts as a new device and resets its Pad.
InputState& S() {
  static InputState state = [] {
    InputState s;
    s.padIdRead.fill(-1);
    return s;
  }();
  return state;
}

void ClearKeyboard(Keyboard& k) {
  k.down.fill(false);
  k.hits.fill(0);
  k.charHead = 0;
  k.charCount = 0;
}

// The pointer position is kept; only buttons and the accumulated wheel are cleared.
void ClearMouseButtons(Mouse& m) {
  m.down.fill(false);
  m.hits.fill(0);
  m.wheel = 0;
}

// Codes outside the arrays are dropped silently; code 0 is never recorded for keys or mouse
// buttons.
void Apply(InputState& s, const InputEvent& e) {
  Keyboard& k = s.keys;
  Mouse& m = s.mouse;
  switch (e.type) {
    case InputEventType::KeyDown:
      if (e.code < 1 || e.code >= kKeys) return;
      if (!k.down[e.code]) {  // a second down while held is auto-repeat
        k.down[e.code] = true;
        ++k.hits[e.code];
      }
      return;
    case InputEventType::KeyUp:
      if (e.code >= 1 && e.code < kKeys) k.down[e.code] = false;
      return;
    case InputEventType::Char:
      // A full queue drops the new character rather than overwriting the oldest one.
      if (e.code < 1 || e.code > 255 || k.charCount == kCharQueue) return;
      k.chars[(k.charHead + k.charCount) % kCharQueue] = static_cast<std::uint8_t>(e.code);
      ++k.charCount;
      return;
    case InputEventType::MouseMove:
      m.x = e.x;
      m.y = e.y;
      return;
    case InputEventType::MouseDown:
      if (e.code < 1 || e.code >= kButtons) return;
      if (!m.down[e.code]) {
        m.down[e.code] = true;
        ++m.hits[e.code];
      }
      return;
    case InputEventType::MouseUp:
      if (e.code >= 1 && e.code < kButtons) m.down[e.code] = false;
      return;
    case InputEventType::MouseWheel:
      // Wheel deltas accumulate until a mouse flush or reset clears them.
      m.wheel += e.code;
      return;
    // Either focus change drops every held key, counted press and queued character, so a key
    // released while the window was unfocused does not stay down.
    case InputEventType::FocusLost:
    case InputEventType::FocusGained:
      ClearKeyboard(k);
      ClearMouseButtons(m);
      return;
    // Never returns: the hook runs, all stdio output streams are flushed, then the process exits
    // with code 0.
    case InputEventType::Quit:
      if (s.quitHook != nullptr) s.quitHook();
      std::fflush(nullptr);
      std::exit(0);
  }
}

// The system identifier behind joypad port, or -1 when there is none.
int PadId(const InputState& s, int port) {
  if (port < 0 || port >= kReadablePads) return -1;
  // Before the first CountJoypads the port number itself is used as the system identifier.
  if (!s.counted) return port;
  // After a count, a port beyond the counted list has no device.
  return port < static_cast<int>(s.padIds.size()) ? s.padIds[port] : -1;
}

// Reads joypad port afresh and counts new presses; returns its state, or null
// for a port that can never be read.
Pad* PollPad(int port) {
  InputState& s = S();
  if (port < 0 || port >= kReadablePads) return nullptr;
  Platform* platform = GetPlatform();
  Pad& pad = s.pads[port];
  const int id = PadId(s, port);
  JoyReading r;
  // On a failed read the pad is returned with its last values unchanged.
  if (id < 0 || platform == nullptr || !platform->ReadJoystick(id, r)) return &pad;
  if (s.padIdRead[port] != id) {
    // A different device behind this number: its presses start afresh.
    pad = Pad{};
    s.padIdRead[port] = id;
  }
  // Buttons set now but not at the previous read: previous 0b0101 and now 0b0110 give 0b0010, one
  // new press of button 1.
  const std::uint32_t pressed = r.buttons & ~pad.buttons;
  for (int b = 0; b < kCountedButtons; ++b) {
    if (pressed & (1u << b)) ++pad.hits[b];
  }
  pad.buttons = r.buttons;
  // Only the first six axes (X..V) come from the reading, clamped to -1..1; Yaw, Pitch, Roll and
  // Wheel are never written and stay 0.
  for (int a = 0; a < 6; ++a) pad.axes[a] = std::clamp(r.axis[a], -1.0f, 1.0f);
  // The hat value is divided by 36000: 9000 gives 0.25 and 0 gives 0; a negative value or one
  // above 36000 reads -1.
  pad.axes[JOY_HAT - 1] = (r.hat < 0 || r.hat > 36000) ? -1.0f : static_cast<float>(r.hat) / 36000.0f;
  return &pad;
}

}  // namespace

// Pads are emptied and padIdRead goes back to -1, so the next reading of each port starts afresh.
void ResetInputState() {
  InputState& s = S();
  ClearKeyboard(s.keys);
  ClearMouseButtons(s.mouse);
  s.counted = false;
  s.padIds.clear();
  s.pads.fill(Pad{});
  s.padIdRead.fill(-1);
}

// The event vector is cleared before polling, so only this pump's events are applied, and cleared
// again afterwards so none linger.
void PumpInputEvents() {
  Platform* platform = GetPlatform();
  if (platform == nullptr) return;
  InputState& s = S();
  s.events.clear();
  platform->PollEvents(s.events);
  for (const InputEvent& e : s.events) Apply(s, e);
  s.events.clear();
}

void SetQuitHook(void (*hook)()) { S().quitHook = hook; }

// The text is a run of words: "keys" then code:hits:down for every key held or
// with presses waiting; "chars" and the queue; "mouse" x y wheel and
// hits:down per button; "pads" counted, the identifiers, then per pad that
// holds anything its port, identifier read, buttons, presses and axes.
std::string SaveInputState() {
  const InputState& s = S();
  std::ostringstream out;
  out << "keys";
  for (int k = 0; k < kKeys; ++k) {
    // Keys neither held nor with pending presses are left out; restoring starts from zero, so they
    // come back the same.
    if (s.keys.down[k] || s.keys.hits[k] != 0) out << ' ' << k << ':' << s.keys.hits[k] << ':' << s.keys.down[k];
  }
  out << " chars " << s.keys.charCount;
  // Characters are written oldest first, so restoring can place them from index 0 with charHead 0.
  for (int i = 0; i < s.keys.charCount; ++i) out << ' ' << int{s.keys.chars[(s.keys.charHead + i) % kCharQueue]};
  out << " mouse " << s.mouse.x << ' ' << s.mouse.y << ' ' << s.mouse.wheel;
  for (int b = 1; b < kButtons; ++b) out << ' ' << s.mouse.hits[b] << ':' << s.mouse.down[b];
  out << " pads " << s.counted << ' ' << s.padIds.size();
  for (int id : s.padIds) out << ' ' << id;
  // Nine significant digits let each float axis read back as the same value.
  out.precision(9);
  for (int port = 0; port < kReadablePads; ++port) {
    const Pad& pad = s.pads[port];
    // A port is written only if it differs from a fresh Pad with padIdRead -1, and a skipped port
    // restores to exactly that.
    const bool empty = pad.buttons == 0 && s.padIdRead[port] == -1 &&
                       std::all_of(pad.hits.begin(), pad.hits.end(), [](int h) { return h == 0; }) &&
                       std::all_of(pad.axes.begin(), pad.axes.end(), [](float a) { return a == 0; });
    if (empty) continue;
    out << " pad " << port << ' ' << s.padIdRead[port] << ' ' << pad.buttons;
    for (int h : pad.hits) out << ' ' << h;
    for (float a : pad.axes) out << ' ' << a;
  }
  return out.str();
}

// Parses into a local state and assigns it to the live one only at the end, so any failure leaves
// the live input untouched.
bool RestoreInputState(std::string_view text, std::string& error) {
  std::istringstream in{std::string(text)};
  InputState s;
  s.padIdRead.fill(-1);
  auto fail = [&](const char* why) {
    error = std::string("input state: ") + why;
    return false;
  };
  auto word = [&](const char* expected) {
    std::string w;
    return static_cast<bool>(in >> w) && w == expected;
  };
  // A count or value within [lo, hi].
  auto number = [&](long lo, long hi, auto& into) {
    long v = 0;
    if (!(in >> v) || v < lo || v > hi) return false;
    // Casts to the target's type after the range check; each range passed below fits the field it
    // fills.
    into = static_cast<std::remove_reference_t<decltype(into)>>(v);
    return true;
  };
  // hits:down
  auto hitsDown = [&](int& hits, bool& down) {
    long h = 0, d = 0;
    char colon = 0;
    if (!(in >> h >> colon >> d) || colon != ':' || h < 0 || h > 1 << 20 || (d != 0 && d != 1)) return false;
    hits = static_cast<int>(h);
    down = d == 1;
    return true;
  };
  if (!word("keys")) return fail("no keys");
  std::string w;
  for (;;) {
    // The keys section carries no count; it ends at the word chars.
    if (!(in >> w)) return fail("ends in the keys");
    if (w == "chars") break;
    // Each key entry is one word, code:hits:down, parsed from its own stream.
    std::istringstream key(w);
    long code = 0, hits = 0, down = 0;
    char c1 = 0, c2 = 0;
    if (!(key >> code >> c1 >> hits >> c2 >> down) || c1 != ':' || c2 != ':' || code < 0 || code >= kKeys ||
        hits < 0 || hits > 1 << 20 || (down != 0 && down != 1)) {
      return fail("bad key");
    }
    s.keys.hits[code] = static_cast<int>(hits);
    s.keys.down[code] = down == 1;
  }
  // Characters fill slots 0..count-1, and charHead stays 0.
  if (!number(0, kCharQueue, s.keys.charCount)) return fail("bad character count");
  for (int i = 0; i < s.keys.charCount; ++i) {
    if (!number(1, 255, s.keys.chars[i])) return fail("bad typed character");
  }
  if (!word("mouse") || !number(-(1L << 20), 1L << 20, s.mouse.x) || !number(-(1L << 20), 1L << 20, s.mouse.y) ||
      !number(-(1L << 30), 1L << 30, s.mouse.wheel)) {
    return fail("bad mouse");
  }
  for (int b = 1; b < kButtons; ++b) {
    if (!hitsDown(s.mouse.hits[b], s.mouse.down[b])) return fail("bad mouse button");
  }
  std::size_t ids = 0;
  // counted is read as 0 or 1; ids is capped at kMaxPads, the same cap CountJoypads applies.
  if (!word("pads") || !number(0, 1, s.counted) || !number(0, kMaxPads, ids)) return fail("bad joypad count");
  s.padIds.resize(ids);
  for (int& id : s.padIds) {
    if (!number(0, 1L << 20, id)) return fail("bad joypad identifier");
  }
  // Pad entries run to the end of the text, each starting with the word pad and a port 0-15; a
  // repeated port overwrites every field of the earlier entry.
  while (in >> w) {
    int port = 0;
    if (w != "pad" || !number(0, kReadablePads - 1, port)) return fail("bad joypad");
    Pad& pad = s.pads[port];
    if (!number(-1, 1L << 20, s.padIdRead[port]) || !number(0, 0xFFFFFFFFL, pad.buttons)) return fail("bad joypad");
    for (int& h : pad.hits) {
      if (!number(0, 1L << 20, h)) return fail("bad joypad presses");
    }
    for (float& a : pad.axes) {
      // Written as a negated range check so that NaN, which fails every comparison, is rejected
      // too.
      if (!(in >> a) || !(a >= -1 && a <= 1)) return fail("bad joypad axis");
    }
  }
  InputState& live = S();
  // The quit hook is not part of the text and stays as set.
  s.quitHook = live.quitHook;
  live = std::move(s);
  return true;
}

int KeyHitCount(int key) {
  PumpInputEvents();
  if (key < 0 || key >= kKeys) return 0;
  // Returns the pending count and zeroes it in one step.
  return std::exchange(S().keys.hits[key], 0);
}

int IsKeyDown(int key) {
  PumpInputEvents();
  if (key < 0 || key >= kKeys) return 0;
  return S().keys.down[key] ? 1 : 0;
}

int NextTypedChar() {
  PumpInputEvents();
  Keyboard& k = S().keys;
  // 0 cannot be a queued character, since Apply and RestoreInputState only queue 1-255.
  if (k.charCount == 0) return 0;
  const int c = k.chars[k.charHead];
  k.charHead = (k.charHead + 1) % kCharQueue;
  --k.charCount;
  return c;
}

void FlushKeyboard() {
  PumpInputEvents();
  ClearKeyboard(S().keys);
}

// Flushing first means only presses made after the call count; returns 0 only when no platform is
// available.
int WaitAnyKey() {
  FlushKeyboard();
  Keyboard& k = S().keys;
  for (;;) {
    Platform* platform = GetPlatform();
    if (platform == nullptr) return 0;
    platform->WaitForEvent(kWaitSliceMs);
    PumpInputEvents();
    // Scans codes from 1 upward and takes a single hit, leaving the rest of that key's count and
    // other keys' hits for KeyHitCount.
    for (int code = 1; code < kKeys; ++code) {
      if (k.hits[code] > 0) {
        --k.hits[code];
        return code;
      }
    }
  }
}

int MouseXPos() {
  PumpInputEvents();
  return S().mouse.x;
}

int MouseYPos() {
  PumpInputEvents();
  return S().mouse.y;
}

int MouseHitCount(int button) {
  PumpInputEvents();
  if (button < 1 || button >= kButtons) return 0;
  return std::exchange(S().mouse.hits[button], 0);
}

int IsMouseDown(int button) {
  PumpInputEvents();
  if (button < 1 || button >= kButtons) return 0;
  return S().mouse.down[button] ? 1 : 0;
}

void FlushMouseButtons() {
  PumpInputEvents();
  ClearMouseButtons(S().mouse);
}

// The position is stored locally as well as sent to the platform, so MouseXPos and MouseYPos
// report it without waiting for a move event.
void WarpMouse(int x, int y) {
  PumpInputEvents();
  Mouse& m = S().mouse;
  m.x = x;
  m.y = y;
  if (Platform* platform = GetPlatform()) platform->WarpPointer(x, y);
}

void ShowPointer() {
  if (Platform* platform = GetPlatform()) platform->SetPointerVisible(true);
}

void HidePointer() {
  if (Platform* platform = GetPlatform()) platform->SetPointerVisible(false);
}

// Marks the count as done even without a platform, which leaves no pads at all instead of the
// port-as-identifier fallback.
int CountJoypads() {
  InputState& s = S();
  Platform* platform = GetPlatform();
  s.counted = true;
  s.padIds.clear();
  const int ids = platform != nullptr ? platform->JoystickIdCount() : 0;
  JoyReading r;
  // Identifiers that fail a read are skipped, so ports are numbered densely over the devices that
  // answer, up to kMaxPads.
  for (int id = 0; id < ids && static_cast<int>(s.padIds.size()) < kMaxPads; ++id) {
    if (platform->ReadJoystick(id, r)) s.padIds.push_back(id);
  }
  // A number that now stands for another device, or for none, starts afresh
  // (released buttons, zero axes); one that kept its device keeps its state.
  for (int port = 0; port < kReadablePads; ++port) {
    const int id = PadId(s, port);
    if (id != s.padIdRead[port]) {
      s.pads[port] = Pad{};
      s.padIdRead[port] = id;
    }
  }
  return static_cast<int>(s.padIds.size());
}

float JoyAxis(int port, int axis) {
  // Axis ids start at 1, and pads store each axis at index axis - 1.
  if (axis < JOY_X || axis > JOY_WHEEL) return 0.0f;
  const Pad* pad = PollPad(port);
  return pad == nullptr ? 0.0f : pad->axes[axis - 1];
}

int IsJoyButtonDown(int button, int port) {
  const Pad* pad = PollPad(port);
  // Buttons 0-31 read the held mask directly; a port that PollPad rejects reads 0.
  if (pad == nullptr || button < 0 || button > 31) return 0;
  return (pad->buttons >> button) & 1u;
}

int JoyButtonHitCount(int button, int port) {
  // Checked before polling, so out-of-range arguments neither read a device nor touch a count, and
  // PollPad cannot return null below.
  if (button < 0 || button >= kCountedButtons || port < 0 || port >= kReadablePads) return 0;
  Pad* pad = PollPad(port);
  return std::exchange(pad->hits[button], 0);
}
