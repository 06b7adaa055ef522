/*
 * Supports playing back a recording. PlaceScriptFiles recreates the recorded work-folder files
 * before the run, and ReplayCheck compares state lines during the run and at its end. Frame
 * belongs after each presented frame, GameEnded at the game's end and Conclude last. Only the
 * first difference is printed, and Conclude turns an otherwise clean exit into code 4 when any
 * check failed.
 */
#include "harness/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "program/state_json.h"
#include "world/game_state.h"

bool PlaceScriptFiles(const VirtualPlatform::ScriptSetup& setup, std::string& error) {
  for (const auto& file : setup.files) {
    std::error_code ec;
    // A file recorded as none is removed. std::filesystem::remove reports no error for a missing
    // file, so only a real failure stops the loop.
    if (!file.bytes) {
      std::filesystem::remove(file.name, ec);
      if (ec) {
        error = "cannot remove " + file.name + ": " + ec.message();
        return false;
      }
      continue;
    }
    // Cleared so that a stale errno is not reported. Streams need not set errno, hence the
    // fallback text.
    errno = 0;
    std::ofstream out(file.name, std::ios::binary | std::ios::trunc);
    out.write(file.bytes->data(), static_cast<std::streamsize>(file.bytes->size()));
    out.close();
    // Checked after close so that a failed flush counts too. A failed open leaves the stream
    // failed, which is caught here as well.
    if (!out) {
      error = "cannot write " + file.name + ": " + (errno != 0 ? std::strerror(errno) : "write failed");
      return false;
    }
  }
  return true;
}

bool ReplayCheck::Frame(int frame) {
  const auto& states = platform_.Setup().states;
  // Each recorded state found for this frame counts toward checked_, whether it matches or not.
  if (auto it = states.find(frame); it != states.end()) {
    ++checked_;
    const std::string state = GameStateJson(frame);
    if (it->second != state) Differ("after frame " + std::to_string(frame), it->second, state);
  }
  // Without a recording, or while frames remain in it, the run goes on. Past its last frame it
  // stops: either the recorded game had ended and this one has not, or the recording itself
  // stopped early.
  if (!platform_.PlaysRecording() || frame <= platform_.LastScriptFrame()) return true;
  if (platform_.Setup().end) {
    Differ("after frame " + std::to_string(frame), "(the game had ended)", GameStateJson(frame));
  } else {
    std::fprintf(stderr,
                 "zorbex-harness: the recording stops after frame %d without the game's end "
                 "(the recorded game crashed or was stopped there)\n",
                 platform_.LastScriptFrame());
  }
  return false;
}

void ReplayCheck::GameEnded() {
  const auto& end = platform_.Setup().end;
  // ended_ makes later calls no-ops, so the end state is compared at most once.
  if (!end || ended_) return;
  ended_ = true;
  ++checked_;
  // GameEnded receives no frame number, so the number of frames presented so far stands in for it.
  const std::string state = GameStateJson(platform_.FramesPresented());
  if (*end != state) Differ("at the game's end", *end, state);
}

int ReplayCheck::Conclude(int code) {
  const int clockFrame = platform_.ClockMismatchFrame();
  // A clock-read mismatch is reported only when no state difference was printed, so the output
  // names a single first problem.
  if (clockFrame != 0 && !differs_) {
    std::fprintf(stderr,
                 "zorbex-harness: in frame %d the replay read the clock a different number of times than the "
                 "recorded game\n",
                 clockFrame);
    differs_ = true;
  }
  if (differs_) {
    std::fprintf(stderr, "zorbex-harness: the replay does not match the recording\n");
    // A non-zero code from the run is kept; only success becomes 4.
    return code == 0 ? 4 : code;
  }
  // Silent when nothing was compared, for example with a plain input script.
  if (checked_ > 0) {
    std::fprintf(stderr, "zorbex-harness: the replay matches the recording (%d states compared)\n", checked_);
  }
  return code;
}

void ReplayCheck::Differ(const std::string& where, const std::string& recorded, const std::string& replayed) {
  // Only the first difference is printed; later calls return here.
  if (differs_) return;
  differs_ = true;
  std::fprintf(stderr, "zorbex-harness: the replay differs from the recording %s:\n  recorded: %s\n  replayed: %s\n",
               where.c_str(), recorded.c_str(), replayed.c_str());
}
