// The output drivers behind the sound operations (engine-internal).
#pragma once

#include <cstdint>
#include <memory>

struct TChannel;
struct TSound;

class AudioDriver {
 public:
  virtual ~AudioDriver() = default;
  virtual const char* Name() const = 0;

  // Returns an invalid channel when no voice is free.
  virtual TChannel Play(TSound* sound) = 0;
  virtual void Stop(TChannel channel) = 0;
  virtual bool IsPlaying(TChannel channel) = 0;
  virtual void SetVolume(TChannel channel, float volume) = 0;
  virtual void SetPan(TChannel channel, float pan) = 0;
  virtual void SetRate(TChannel channel, float rate) = 0;

  // Takes ownership of a sound the game released: the driver stops whatever
  // plays it and deletes it once nothing reads it any more (at the latest when
  // the driver is destroyed).
  virtual void Release(TSound* sound) = 0;
};

// A new channel generation, unique across drivers, never 0.
std::uint32_t NextChannelGeneration();

// Each returns null when the driver cannot start.
std::unique_ptr<AudioDriver> StartOpenALDriver();
std::unique_ptr<AudioDriver> StartSonmixDriver();
