// The output drivers behind the sound operations (engine-internal).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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

// Decodes Ogg Vorbis data held in memory a piece at a time into 16-bit PCM
// laid out as sounds keep it: mono stays mono; wider files keep their front
// left and right. Decoding whole and piece by piece give the same samples.
class OggDecoder {
 public:
  explicit OggDecoder(std::span<const std::uint8_t> bytes);
  ~OggDecoder();
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  // False when the data is not Ogg Vorbis (nothing else is then of use).
  bool Open() const { return open_; }
  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  // The length the stream declares (0 when it declares none).
  std::int64_t DeclaredFrames() const;
  // Samples in the stream's long blocks.
  int LongBlock() const;
  // Appends the next piece (up to 4096 frames) to out: the number of frames
  // appended, 0 at the end of the stream, -1 when the stream is damaged.
  long ReadPiece(std::vector<std::int16_t>& out);
  // Starts again from the first frame; false when the data cannot be reopened.
  bool Rewind();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool open_ = false;
  int channels_ = 1, rate_ = 0, inChannels_ = 1;
};

// A new channel generation, unique across drivers, never 0.
std::uint32_t NextChannelGeneration();

// Each returns null when the driver cannot start.
std::unique_ptr<AudioDriver> StartOpenALDriver();
std::unique_ptr<AudioDriver> StartSonmixDriver();
