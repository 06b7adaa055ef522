// A recording of a game: a platform that passes every call on to another one
// and writes, as the game goes, a harness script that plays the same game again
// on the virtual platform (the script lines are described in the harness usage).
//
// Frames are counted by presents, from 1, as the harness counts them. For each
// frame the file gets the game's clock readings (`FRAME clock ...`), every event
// the game polled and every change of a joystick it read, keyed to the frame
// and to the look at the input that received it (`FRAME.LOOK key down Z`;
// PollEvents, JoystickIdCount and ReadJoystick are one look each, counted from
// 1 after each present), and every stateEvery frames the game's state
// (`FRAME state ...`); Finish adds the state at the end. Only the thread that
// made the recorder is recorded: the audio thread's clock reads pass straight
// through. The file is flushed at every present and after every input it
// notes, so a crash leaves all but the last frame's clock readings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/platform.h"

class RecordingPlatform : public Platform {
 public:
  explicit RecordingPlatform(Platform& inner);
  ~RecordingPlatform() override;
  RecordingPlatform(const RecordingPlatform&) = delete;
  RecordingPlatform& operator=(const RecordingPlatform&) = delete;

  // Starts writing to path, beginning with header as comment lines. False,
  // with a one-line reason, when the file cannot be made.
  bool Start(const std::string& path, const std::string& header, std::string& error);
  // Starts writing to memory instead, counting frames and looks afresh from
  // here: the recording of one game, which starts mid-run.
  void StartInMemory();
  // Ends a recording in memory (without the end state) and hands over its text.
  std::string TakeText();
  // Frames presented since the recording started.
  int FramesRecorded() const { return presented_; }
  // False before Start, after Finish, and once writing has failed (which says
  // why on standard error once; the game plays on unrecorded).
  bool Recording() const { return file_ != nullptr || memory_; }

  // The random seed of start-up.
  void WriteSeed(int seed);
  // A file of the current folder as it is now (or that there is none), for the
  // replay to start from. A file the game may not read is recorded as none.
  void EmbedFile(const std::string& name, bool readable = true);
  // The game's state line after a presented frame, written every stateEvery frames.
  std::function<std::string(int frame)> describeState;
  int stateEvery = 50;
  // Writes the clock readings of the frame in progress and the state at the
  // end, and closes the file.
  void Finish();

  // Platform
  std::uint32_t Millis() override;
  std::uint32_t AudioMillis() override { return inner_.AudioMillis(); }
  void Sleep(std::uint32_t ms) override { inner_.Sleep(ms); }
  bool OpenDisplay(int width, int height, bool fullscreen) override {
    return inner_.OpenDisplay(width, height, fullscreen);
  }
  void Present(const std::uint32_t* argb, int width, int height) override;
  bool SetRetraceSync(bool on) override;
  int DisplayRefreshHz() override { return inner_.DisplayRefreshHz(); }
  void PollEvents(std::vector<InputEvent>& out) override;
  void WaitForEvent(int timeoutMs) override { inner_.WaitForEvent(timeoutMs); }
  void SetPointerVisible(bool visible) override { inner_.SetPointerVisible(visible); }
  void WarpPointer(int x, int y) override { inner_.WarpPointer(x, y); }
  int JoystickIdCount() override;
  bool ReadJoystick(int id, JoyReading& out) override;
  bool OpenAudio(int sampleRate, int bufferFrames, AudioPullFn pull, void* user) override {
    return inner_.OpenAudio(sampleRate, bufferFrames, pull, user);
  }
  void CloseAudio() override { inner_.CloseAudio(); }
  bool SystemAudioAllowed() override { return inner_.SystemAudioAllowed(); }

 private:
  // A joystick as the replay will see it.
  struct Pad {
    bool plugged = false;
    JoyReading reading;
  };

  bool Noting() const { return std::this_thread::get_id() == gameThread_ && Recording(); }
  // Where an input line of the current look goes: "FRAME" or "FRAME.LOOK".
  std::string At() const;
  void Line(const std::string& text);
  void Flush();
  void Stop(const std::string& why);
  void WriteClock();
  void Plug(int port);
  void Unplug(int port);

  Platform& inner_;
  const std::thread::id gameThread_;
  std::FILE* file_ = nullptr;
  bool memory_ = false;  // writing to text_
  std::string text_;
  std::string path_;
  int presented_ = 0;
  int looks_ = 0;
  std::vector<std::pair<std::uint32_t, int>> readings_;  // runs of equal readings in the frame being drawn
  bool retraceNoted_ = false;
  std::vector<Pad> pads_;
};
