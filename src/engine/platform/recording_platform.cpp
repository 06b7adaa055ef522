/*
 * Wraps an inner platform and passes every call on to it, while on the thread that built it
 * turning what the game sees into harness script lines. Line sends each line into text_ after
 * StartInMemory, or into the file opened by Start, and Flush checks that file after each batch,
 * closing it through Stop on the first write error. Clock readings are gathered as runs in
 * readings_ and written by WriteClock when a frame is presented or the recording ends. Input lines
 * are written as they arrive, prefixed by At from presented_ and looks_. pads_ mirrors the
 * joysticks as the replay will see them, so only changes are written.
 */
#include "engine/platform/recording_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/platform/virtual_platform.h"

namespace {

// Keys whose press also types a control character (which the script's
// `key down` adds by itself).
bool TypesItsCode(int code) { return code == 8 || code == 9 || code == 13 || code == 27; }

// Formats joystick axis and hat values for the script.
std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));  // reads back as the same float
  return text;
}

// Compares bit patterns rather than values, so -0.0 counts as a change from the initial 0.0, and
// an identical NaN does not count as one.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The constructing thread is the only one recorded, so the recorder must be made on the game's
// thread.
RecordingPlatform::RecordingPlatform(Platform& inner) : inner_(inner), gameThread_(std::this_thread::get_id()) {}

RecordingPlatform::~RecordingPlatform() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RecordingPlatform::Start(const std::string& path, const std::string& header, std::string& error) {
  // A file already open is closed without its clock or end lines, and clearing memory_ sends later
  // lines to the new file rather than to text_.
  if (file_ != nullptr) std::fclose(file_);
  memory_ = false;
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    error = "cannot record to " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  // Each newline-separated piece of the header becomes one "# " line; a trailing newline adds no
  // empty line, and an empty header writes nothing. For example, "a\n\nb" gives "# a", "# " and "#
  // b".
  std::size_t from = 0;
  while (from < header.size()) {
    const std::size_t end = std::min(header.find('\n', from), header.size());
    Line("# " + header.substr(from, end - from));
    from = end + 1;
  }
  // Cleared so that a stale errno is not reported when only the stream's error flag is set.
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
    error = "cannot write to " + path + ": " + (errno != 0 ? std::strerror(errno) : "write error");
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

void RecordingPlatform::WriteSeed(int seed) {
  if (!Noting()) return;
  Line("seed " + std::to_string(seed));
  Flush();
}

// A file that is not readable is written as "none" without being opened. Its bytes go through
// HexBytes 64 at a time, one "file NAME ..." line per slice, so a 150-byte file takes three lines
// of 64, 64 and 22 bytes.
void RecordingPlatform::EmbedFile(const std::string& name, bool readable) {
  if (!Noting()) return;
  std::ifstream in;
  if (readable) in.open(name, std::ios::binary);
  if (!readable || !in) {
    Line("file " + name + " none");
  } else {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kPerLine = 64;
    // An empty file still gets a bare line, which keeps it distinct from "none".
    if (bytes.empty()) Line("file " + name);
    for (std::size_t at = 0; at < bytes.size(); at += kPerLine) {
      Line("file " + name + " " + HexBytes(std::string_view(bytes).substr(at, kPerLine)));
    }
  }
  Flush();
}

void RecordingPlatform::StartInMemory() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  memory_ = true;
  text_.clear();
  presented_ = 0;
  looks_ = 0;
  readings_.clear();
  pads_.clear();  // the replay starts without joypads: the first looks plug them
}

std::string RecordingPlatform::TakeText() {
  // Pending clock readings are written only in memory mode. After this, Recording() is false
  // unless a file is also open.
  if (memory_) WriteClock();
  memory_ = false;
  return std::exchange(text_, std::string());
}

void RecordingPlatform::Finish() {
  if (!Noting()) return;
  WriteClock();
  // The end state is described with the count of frames already presented, while the clock line
  // above belongs to the frame in progress.
  if (describeState) Line("end " + describeState(presented_));
  Flush();
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  memory_ = false;
}

std::uint32_t RecordingPlatform::Millis() {
  const std::uint32_t now = inner_.Millis();
  if (Noting()) {
    // Runs of equal readings are merged. For example, reads of 1000, 1000 and 1016 store (1000,2)
    // and (1016,1). Reads from other threads are not stored.
    if (!readings_.empty() && readings_.back().first == now) {
      ++readings_.back().second;
    } else {
      readings_.emplace_back(now, 1);
    }
  }
  return now;
}

void RecordingPlatform::Present(const std::uint32_t* argb, int width, int height) {
  inner_.Present(argb, width, height);
  if (std::this_thread::get_id() != gameThread_) return;
  // The clock line is written before presented_ grows, so it carries the number of the frame just
  // shown.
  if (Recording()) WriteClock();
  ++presented_;
  looks_ = 0;
  // With stateEvery 50, state lines follow frames 50, 100 and so on; zero or less turns them off.
  if (Recording() && describeState && stateEvery > 0 && presented_ % stateEvery == 0) {
    Line(std::to_string(presented_) + " state " + describeState(presented_));
  }
  Flush();
}

bool RecordingPlatform::SetRetraceSync(bool on) {
  const bool done = inner_.SetRetraceSync(on);
  // The game asks for the retrace and, if the display is not paced by it,
  // turns it off again; only the first answer steers it.
  if (on && done && !retraceNoted_ && Noting()) {
    // Set so that only the first successful request to turn retrace sync on is written.
    retraceNoted_ = true;
    Line("retrace yes");
    Flush();
  }
  return done;
}

void RecordingPlatform::PollEvents(std::vector<InputEvent>& out) {
  // Only the events this call appends are recorded, since the caller may pass a vector that
  // already holds some.
  const std::size_t from = out.size();
  inner_.PollEvents(out);
  if (std::this_thread::get_id() != gameThread_) return;
  // The look is counted even when nothing arrives or nothing is recorded, so that look numbers
  // match the replay's.
  ++looks_;
  if (!Recording() || out.size() == from) return;
  const std::string at = At() + " ";
  for (std::size_t i = from; i < out.size(); ++i) {
    const InputEvent& e = out[i];
    // Events the game ignores (codes out of range) are left out.
    switch (e.type) {
      case InputEventType::KeyDown:
        if (e.code < 1 || e.code > 255) break;
        // For backspace, tab, return and escape, the platform layer follows the KeyDown with a
        // Char of the same code. Because the script's "key down" produces that character itself,
        // the pair is written as one line and the Char is skipped; a lone KeyDown is marked "raw".
        if (TypesItsCode(e.code) && i + 1 < out.size() && out[i + 1].type == InputEventType::Char &&
            out[i + 1].code == e.code) {
          Line(at + "key down " + ScriptKeyName(e.code));
          ++i;
        } else {
          Line(at + "key down " + ScriptKeyName(e.code) + (TypesItsCode(e.code) ? " raw" : ""));
        }
        break;
      case InputEventType::KeyUp:
        if (e.code >= 1 && e.code <= 255) Line(at + "key up " + ScriptKeyName(e.code));
        break;
      case InputEventType::Char:
        // Printable ASCII is written as the character itself. Space, '#' (which starts the
        // script's comment lines), control codes and 127-255 are written by number.
        if (e.code > ' ' && e.code < 127 && e.code != '#') {
          Line(at + "type " + static_cast<char>(e.code));
        } else if (e.code >= 1 && e.code <= 255) {
          Line(at + "char " + std::to_string(e.code));
        }
        break;
      case InputEventType::MouseMove:
        Line(at + "mouse move " + std::to_string(e.x) + " " + std::to_string(e.y));
        break;
      case InputEventType::MouseDown:
      case InputEventType::MouseUp:
        // Buttons other than 1-3 are left out.
        if (e.code >= 1 && e.code <= 3) {
          Line(at + (e.type == InputEventType::MouseDown ? "mouse down " : "mouse up ") + std::to_string(e.code));
        }
        break;
      case InputEventType::MouseWheel:
        Line(at + "mouse wheel " + std::to_string(e.code));
        break;
      case InputEventType::FocusLost:
        Line(at + "focus lost");
        break;
      case InputEventType::FocusGained:
        Line(at + "focus gained");
        break;
      case InputEventType::Quit:
        Line(at + "quit");
        break;
    }
  }
  Flush();
}

int RecordingPlatform::JoystickIdCount() {
  const int count = inner_.JoystickIdCount();
  if (std::this_thread::get_id() != gameThread_) return count;
  ++looks_;
  if (!Recording()) return count;
  // The replay's list ends at its last plugged pad; pads in between that
  // cannot be read are unplugged there.
  const int n = std::clamp(count, 0, 256);
  const std::size_t before = pads_.size();
  while (static_cast<int>(pads_.size()) > n) Unplug(static_cast<int>(pads_.size()) - 1);
  while (static_cast<int>(pads_.size()) < n) Plug(static_cast<int>(pads_.size()));
  if (pads_.size() != before) Flush();
  return count;
}

bool RecordingPlatform::ReadJoystick(int id, JoyReading& out) {
  const bool read = inner_.ReadJoystick(id, out);
  if (std::this_thread::get_id() != gameThread_) return read;
  ++looks_;
  if (!Recording() || id < 0 || id > 255) return read;
  // A failed read of a pad the replay has plugged unplugs it there, and a successful read of an
  // unplugged one plugs it first.
  const bool plugged = id < static_cast<int>(pads_.size()) && pads_[id].plugged;
  if (!read) {
    if (plugged) {
      Unplug(id);
      Flush();
    }
    return read;
  }
  // Starts true after a plug, since Plug has already written a line that needs flushing.
  bool noted = !plugged;
  if (!plugged) Plug(id);
  JoyReading& was = pads_[id].reading;
  const std::string joy = At() + " joy ";
  const std::string port = std::to_string(id);
  static const char kAxisNames[] = "XYZRUV";
  for (int a = 0; a < 6; ++a) {
    // The replay holds axes within -1..1, as the game reads them anyway.
    const float v = std::clamp(out.axis[a], -1.0f, 1.0f);
    if (SameBits(v, was.axis[a])) continue;
    Line(joy + "axis " + port + " " + kAxisNames[a] + " " + Number(v));
    was.axis[a] = v;
    noted = true;
  }
  // The hat as the replay can hold it: centred, or 0 up to a whole turn.
  const int hat = out.hat < 0 || out.hat > 36000 ? -1 : out.hat % 36000;
  if (hat != was.hat) {
    Line(joy + "axis " + port + " HAT " + (hat < 0 ? std::string("-1") : Number(static_cast<float>(hat) / 36000.0f)));
    was.hat = hat;
    noted = true;
  }
  for (int b = 0; b < 32; ++b) {
    const std::uint32_t bit = 1u << b;
    if ((out.buttons & bit) == (was.buttons & bit)) continue;
    Line(joy + "button " + port + " " + std::to_string(b) + ((out.buttons & bit) != 0 ? " down" : " up"));
    noted = true;
  }
  was.buttons = out.buttons;
  if (noted) Flush();
  return read;
}

std::string RecordingPlatform::At() const {
  const std::string frame = std::to_string(presented_ + 1);
  // For example, presented_ 4 with looks_ 3 gives "5.3", while looks_ 0 or 1 gives just "5".
  return looks_ <= 1 ? frame : frame + "." + std::to_string(looks_);
}

void RecordingPlatform::Line(const std::string& text) {
  if (memory_) {
    text_ += text;
    text_ += '\n';
    return;
  }
  // Lines are dropped before Start and after Stop. Nothing is flushed here, so callers flush after
  // each batch.
  if (file_ == nullptr) return;
  std::fputs(text.c_str(), file_);
  std::fputc('\n', file_);
}

void RecordingPlatform::Flush() {
  if (file_ == nullptr) return;
  errno = 0;
  // After any failure, Stop closes the file, so Recording() turns false and later lines are
  // dropped.
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) Stop(errno != 0 ? std::strerror(errno) : "write error");
}

void RecordingPlatform::Stop(const std::string& why) {
  // Says why once: file_ becomes null, and Flush returns early on null.
  std::fprintf(stderr, "zorbex: recording to %s stopped: %s\n", path_.c_str(), why.c_str());
  std::fclose(file_);
  file_ = nullptr;
}

void RecordingPlatform::WriteClock() {
  if (readings_.empty()) return;
  std::string line = std::to_string(presented_ + 1) + " clock ";
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < readings_.size(); ++i) {
    const auto [value, count] = readings_[i];
    // The first reading is written absolute and the rest as signed steps. For example, (1000,2),
    // (1016,1) and (1033,1) give "clock 1000*2 +16 +17".
    if (i == 0) {
      line += std::to_string(value);
    } else {
      // Steps as the clock counts them: across its wrap-around either way.
      const bool back = static_cast<std::int32_t>(value - last) < 0;
      line += back ? " -" : " +";
      line += std::to_string(back ? last - value : value - last);
    }
    if (count > 1) {
      line += '*';
      line += std::to_string(count);
    }
    last = value;
  }
  Line(line);
  // Cleared so that the next frame's line starts again from an absolute reading.
  readings_.clear();
}

void RecordingPlatform::Plug(int port) {
  // The 6 and 32 match JoyReading's axis array and button bits.
  Line(At() + " joy plug " + std::to_string(port) + " 6 32");
  // Growing fills any gap with unplugged pads. For example, reading id 3 with no pads gives size
  // 4, with ports 0-2 unplugged.
  if (port >= static_cast<int>(pads_.size())) pads_.resize(static_cast<std::size_t>(port) + 1);
  // The reading is reset to the default (axes 0, hat -1, no buttons), so the next read writes only
  // differences from that.
  pads_[port] = Pad{true, JoyReading{}};
}

void RecordingPlatform::Unplug(int port) {
  Line(At() + " joy unplug " + std::to_string(port));
  // Trailing unplugged pads are trimmed, keeping pads_.size() one past the highest plugged port;
  // JoystickIdCount compares the system's count against that size.
  pads_[port] = Pad{};
  while (!pads_.empty() && !pads_.back().plugged) pads_.pop_back();
}
