// Sonmix: our own software mixer, pulled by the platform's audio output.
//
// The game thread owns the channel slots and posts commands through a
// single-producer, single-consumer ring; the audio thread owns the voices and
// applies the commands at the start of each buffer it mixes. The only state
// both sides touch besides the ring is one atomic per slot: the generation of
// the voice sounding in it, or 0 once it has ended or been stopped.
//
// The game starts a sound and gives it its volume, pan and rate in separate
// calls, and the audio thread may mix a buffer between any two of them. So a
// voice starts held: silent, at its first frame, until kSettleMs of the
// platform clock have passed since its start entered the ring. Settings that
// arrive meanwhile are simply in place when it first sounds (and a voice's
// first buffer takes its gains at once, with no glide). The game side never
// holds anything back and never waits: every command is posted as it comes,
// and the audio thread lets each held voice go on its own, whether or not the
// game ever calls again. A pull made on the game's own thread (a headless
// platform advancing its clock) cannot fall between the game's calls, so
// there held voices sound at once.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "engine/clock.h"
#include "engine/platform/platform.h"
#include "engine/sound.h"
#include "engine/sound_driver.h"

namespace {

constexpr int kOutputRate = 44100;
constexpr int kBufferFrames = 1024;
constexpr int kVoices = 256;
// How long a new voice waits for its first settings. A few milliseconds cover
// the game's calls several times over while adding, on average, about as much
// to the start of a sound (a start that catches a pull earlier than this
// sounds one buffer later).
constexpr int kSettleMs = 3;
// Mixed samples below this level pass unchanged; above it they bend smoothly
// towards full scale instead of clipping.
constexpr float kLimitKnee = 0.8f;

struct Command {
  enum class Kind : std::uint8_t { Start, Stop, Volume, Pan, Rate, Release };
  Kind kind = Kind::Stop;
  int slot = 0;
  std::uint32_t generation = 0;
  float value = 0;
  std::uint32_t since = 0;  // Start: platform clock when it entered the ring
  TSound* sound = nullptr;
  class StreamCursor* cursor = nullptr;  // Start of a streamed sound: its decoder, handed to the voice
};

// Where a voice reads a streamed sound: the decoded frames around its
// position, decoded a piece further as the position reaches the end of them.
// Positions only move forwards, but for the return to the start of a loop.
class StreamCursor {
 public:
  StreamCursor(std::span<const std::uint8_t> ogg) : decoder_(ogg) {}

  // Frame i into out (channels samples); false past the sound's end.
  bool Frame(std::int64_t i, int channels, std::int16_t* out) {
    if (!Reach(i)) return false;
    const std::int16_t* f = window_.data() + (i - base_) * channels;
    for (int c = 0; c < channels; ++c) out[c] = f[c];
    return true;
  }
  // Whether the sound has no frame at all.
  bool Empty() {
    if (base_ == 0 && window_.empty() && !ended_) Reach(0);
    return Length() == 0;
  }
  // Its first frame (where a loop continues), once decoded.
  const std::int16_t* First() const { return first_; }
  // Whether the sound has a frame i, decoding up to it.
  bool Reach(std::int64_t i) {
    if (i < base_ && !Restart()) return false;
    const int channels = decoder_.Channels();
    while (i >= base_ + static_cast<std::int64_t>(window_.size()) / channels) {
      if (ended_) return false;
      // The frame before the next piece stays: the voice interpolates from it.
      const std::int64_t have = static_cast<std::int64_t>(window_.size()) / channels;
      if (have > 1) {
        window_.erase(window_.begin(), window_.end() - channels);
        base_ += have - 1;
      }
      if (decoder_.ReadPiece(window_) <= 0) ended_ = true;
      if (base_ == 0 && window_.size() >= static_cast<std::size_t>(channels)) {
        std::copy(window_.begin(), window_.begin() + channels, first_);
      }
    }
    return true;
  }
  // The number of frames, known once the end was reached.
  std::int64_t Length() const { return base_ + static_cast<std::int64_t>(window_.size()) / decoder_.Channels(); }

 private:
  bool Restart() {
    window_.clear();
    base_ = 0;
    ended_ = !decoder_.Rewind();
    return !ended_;
  }

  OggDecoder decoder_;
  std::vector<std::int16_t> window_;  // frames base_ on
  std::int64_t base_ = 0;
  bool ended_ = false;
  std::int16_t first_[2] = {0, 0};
};

// A bounded lock-free queue for one producer thread and one consumer thread.
template <typename T, std::size_t Capacity>
class SpscRing {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

 public:
  bool Push(const T& item) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == Capacity) return false;
    items_[head & (Capacity - 1)] = item;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  bool Pop(T& item) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    item = items_[tail & (Capacity - 1)];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<T, Capacity> items_{};
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

float SoftLimit(float x) {
  const float a = std::fabs(x);
  if (a <= kLimitKnee) return x;
  const float bent = kLimitKnee + (1.0f - kLimitKnee) * std::tanh((a - kLimitKnee) / (1.0f - kLimitKnee));
  return x < 0 ? -bent : bent;
}

class Sonmix final : public AudioDriver {
 public:
  explicit Sonmix(Platform* platform) : platform_(platform), gameThread_(std::this_thread::get_id()) {
    for (auto& g : live_) g.store(0, std::memory_order_relaxed);
  }

  ~Sonmix() override {
    if (open_) platform_->CloseAudio();
    // The audio thread has stopped: whatever the game released can go now,
    // and so can the decoders of starts it never took.
    for (TSound* s : released_) delete s;
    Command c;
    while (queue_.Pop(c)) delete c.cursor;
    for (const Command& b : backlog_) delete b.cursor;
  }

  bool Open() {
    open_ = platform_->OpenAudio(kOutputRate, kBufferFrames, &Sonmix::Pull, this);
    return open_;
  }

  const char* Name() const override { return "Sonmix"; }

  TChannel Play(TSound* sound) override {
    CollectReleased();
    for (int i = 0; i < kVoices; ++i) {
      const int slot = (cursor_ + i) % kVoices;
      if (live_[slot].load(std::memory_order_acquire) != 0) continue;
      cursor_ = (slot + 1) % kVoices;
      const std::uint32_t generation = NextChannelGeneration();
      live_[slot].store(generation, std::memory_order_release);
      slotSound_[slot] = sound;
      StreamCursor* cursor = sound->Streamed() ? new StreamCursor(sound->ogg) : nullptr;
      Post({Command::Kind::Start, slot, generation, 0, 0, sound, cursor});
      return {slot, generation};
    }
    return {};
  }

  void Stop(TChannel c) override {
    if (!ValidSlot(c)) return;
    std::uint32_t expected = c.generation;
    if (live_[c.slot].compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
      Post({Command::Kind::Stop, c.slot, c.generation, 0, 0, nullptr});
    }
  }

  bool IsPlaying(TChannel c) override {
    FlushBacklog();  // keeps a backlog moving even when the game posts nothing new
    return ValidSlot(c) && live_[c.slot].load(std::memory_order_acquire) == c.generation;
  }

  void SetVolume(TChannel c, float volume) override { Set(Command::Kind::Volume, c, volume); }
  void SetPan(TChannel c, float pan) override { Set(Command::Kind::Pan, c, pan); }
  void SetRate(TChannel c, float rate) override { Set(Command::Kind::Rate, c, rate); }

  void Release(TSound* sound) override {
    CollectReleased();
    for (int slot = 0; slot < kVoices; ++slot) {
      if (slotSound_[slot] != sound) continue;
      slotSound_[slot] = nullptr;
      const std::uint32_t generation = live_[slot].load(std::memory_order_acquire);
      if (generation != 0) Stop({slot, generation});
    }
    // The mixer answers once it has dropped every voice reading the sound.
    sound->mixerReleased.store(false, std::memory_order_relaxed);
    released_.push_back(sound);
    Post({Command::Kind::Release, 0, 0, 0, 0, sound});
  }

 private:
  struct Voice {
    const TSound* sound = nullptr;
    std::uint32_t generation = 0;
    double position = 0;  // in source frames
    float volume = 1, pan = 0, rate = 1;
    float gainL = 0, gainR = 0;  // gains reached at the end of the last buffer
    std::uint32_t since = 0;     // when its start entered the ring
    bool active = false;
    bool held = false;      // waiting for its first settings, silent
    bool stopping = false;  // fades out over the next buffer, then ends
    bool fresh = false;     // starts at its gains without a fade-in
    std::unique_ptr<StreamCursor> stream;  // a streamed sound's decoder
  };

  bool ValidSlot(TChannel c) const { return c.slot >= 0 && c.slot < kVoices && c.generation != 0; }

  void Set(Command::Kind kind, TChannel c, float value) {
    if (IsPlaying(c)) Post({kind, c.slot, c.generation, value, 0, nullptr});
  }

  // Game thread. Commands that find the ring full wait in the backlog, in order,
  // and go in with the next post.
  // (The ring holds several seconds' worth of the game's commands; the backlog
  // only fills when the audio thread stalls.)
  void Post(const Command& command) {
    FlushBacklog();
    if (!backlog_.empty() || !Send(command)) backlog_.push_back(command);
  }

  void FlushBacklog() {
    if (backlog_.empty()) return;
    std::size_t sent = 0;
    while (sent < backlog_.size() && Send(backlog_[sent])) ++sent;
    backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(sent));
  }

  // A start's wait for its settings counts from here: time spent in the
  // backlog does not use it up.
  bool Send(Command command) {
    if (command.kind == Command::Kind::Start) command.since = platform_->AudioMillis();
    return queue_.Push(command);
  }

  void CollectReleased() {
    std::erase_if(released_, [](TSound* s) {
      if (!s->mixerReleased.load(std::memory_order_acquire)) return false;
      delete s;
      return true;
    });
    FlushBacklog();
  }

  // ---- Audio thread ----

  static void Pull(void* user, float* stereo, int frames) { static_cast<Sonmix*>(user)->Mix(stereo, frames); }

  void Apply(const Command& c) {
    Voice& v = voices_[c.slot];
    switch (c.kind) {
      case Command::Kind::Start:
        if (!v.active) active_[activeCount_++] = c.slot;
        v = Voice{};
        v.stream.reset(c.cursor);
        v.sound = c.sound;
        v.generation = c.generation;
        v.since = c.since;
        v.active = true;
        v.held = true;
        v.fresh = true;
        return;
      case Command::Kind::Release:
        // Voices still reading the sound are cut: they end in this buffer
        // before reading a sample, so the game may free it from now on.
        for (int i = 0; i < activeCount_; ++i) {
          Voice& w = voices_[active_[i]];
          if (w.sound != c.sound) continue;
          w.stopping = true;
          w.held = false;
          w.fresh = true;
        }
        c.sound->mixerReleased.store(true, std::memory_order_release);
        return;
      default:
        break;
    }
    if (!v.active || v.generation != c.generation) return;
    switch (c.kind) {
      case Command::Kind::Stop:
        v.stopping = true;
        v.held = false;  // never heard: it ends in this buffer
        break;
      case Command::Kind::Volume: v.volume = c.value; break;
      case Command::Kind::Pan: v.pan = c.value; break;
      case Command::Kind::Rate: v.rate = c.value; break;
      default: break;
    }
  }

  void Mix(float* out, int frames) {
    // The clock is read before the commands are: a voice that has waited long
    // enough by then has all the settings the game gave it meanwhile.
    const bool gameThread = std::this_thread::get_id() == gameThread_;
    const std::uint32_t now = gameThread ? 0 : platform_->AudioMillis();
    Command c;
    while (queue_.Pop(c)) Apply(c);

    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
    for (int i = 0; i < activeCount_;) {
      Voice& v = voices_[active_[i]];
      if (v.held) {
        if (!gameThread && MillisFrom(v.since, now) < kSettleMs) {
          ++i;
          continue;
        }
        v.held = false;
      }
      const bool ended = MixVoice(v, out, frames);
      if (ended) {
        std::uint32_t expected = v.generation;
        live_[active_[i]].compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
        v.active = false;
        v.sound = nullptr;
        v.stream.reset();
        active_[i] = active_[--activeCount_];
      } else {
        ++i;
      }
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = SoftLimit(out[i]);
  }

  // Adds one voice into out; true when the voice has finished.
  bool MixVoice(Voice& v, float* out, int frames) {
    const float volume = v.stopping ? 0.0f : v.volume;
    const float targetL = volume * (1.0f - std::max(v.pan, 0.0f));
    const float targetR = volume * (1.0f + std::min(v.pan, 0.0f));
    if (v.fresh) {
      v.fresh = false;
      v.gainL = targetL;
      v.gainR = targetR;
      if (v.stopping) return true;
    }
    // Gains glide to their new values over the buffer, so changes do not click.
    const float stepL = (targetL - v.gainL) / static_cast<float>(frames);
    const float stepR = (targetR - v.gainR) / static_cast<float>(frames);
    const TSound& s = *v.sound;
    const double step = static_cast<double>(v.rate) * s.sampleRate / kOutputRate;
    bool finished;
    if (v.stream != nullptr) {
      StreamFrames source{*v.stream};
      finished = s.channels == 1 ? Resample<1>(v, source, s.loop, step, stepL, stepR, out, frames)
                                 : Resample<2>(v, source, s.loop, step, stepL, stepR, out, frames);
    } else {
      const WholeFrames source{s.samples.data(), s.frames};
      finished = s.channels == 1 ? Resample<1>(v, source, s.loop, step, stepL, stepR, out, frames)
                                 : Resample<2>(v, source, s.loop, step, stepL, stepR, out, frames);
    }
    v.gainL = targetL;
    v.gainR = targetR;
    return finished || v.stopping;
  }

  // The frames a voice reads: a decoded sound's samples...
  struct WholeFrames {
    const std::int16_t* data;
    int frames;
    bool Empty() const { return frames <= 0; }
    const std::int16_t* First() const { return data; }
    template <int Channels>
    bool Frame(std::int64_t i, std::int16_t* out) const {
      if (i >= frames) return false;
      for (int c = 0; c < Channels; ++c) out[c] = data[i * Channels + c];
      return true;
    }
    bool Past(double pos) const { return pos >= frames; }
    double Length() const { return frames; }
  };
  // ...or a streamed sound's, decoded as the voice reaches them.
  struct StreamFrames {
    StreamCursor& cursor;
    bool Empty() const { return cursor.Empty(); }
    const std::int16_t* First() const { return cursor.First(); }
    template <int Channels>
    bool Frame(std::int64_t i, std::int16_t* out) const {
      return cursor.Frame(i, Channels, out);
    }
    bool Past(double pos) const { return !cursor.Reach(static_cast<std::int64_t>(pos)); }
    double Length() const { return static_cast<double>(cursor.Length()); }
  };

  // Linear interpolation between neighbouring source frames; past the last
  // frame a looping sound continues from its first, others fade to zero.
  template <int Channels, class Source>
  static bool Resample(Voice& v, const Source& source, bool loop, double step, float stepL, float stepR, float* out,
                       int frames) {
    if (source.Empty()) return true;
    constexpr float kScale = 1.0f / 32768.0f;
    double pos = v.position;
    float gL = v.gainL, gR = v.gainR;
    for (int i = 0; i < frames; ++i) {
      gL += stepL;
      gR += stepR;
      const auto i0 = static_cast<std::int64_t>(pos);
      const float t = static_cast<float>(pos - static_cast<double>(i0));
      std::int16_t a[Channels], b[Channels];
      if (!source.template Frame<Channels>(i0, a)) return true;  // a stream shorter than it was
      const bool next = source.template Frame<Channels>(i0 + 1, b);
      if (!next && loop) {
        for (int c = 0; c < Channels; ++c) b[c] = source.First()[c];  // where the loop continues
      }
      if constexpr (Channels == 1) {
        const float x0 = a[0];
        const float x1 = next || loop ? b[0] : 0.0f;
        const float x = (x0 + (x1 - x0) * t) * kScale;
        out[2 * i] += x * gL;
        out[2 * i + 1] += x * gR;
      } else {
        const float l0 = a[0], r0 = a[1];
        const float l1 = next || loop ? b[0] : 0.0f;
        const float r1 = next || loop ? b[1] : 0.0f;
        out[2 * i] += (l0 + (l1 - l0) * t) * kScale * gL;
        out[2 * i + 1] += (r0 + (r1 - r0) * t) * kScale * gR;
      }
      pos += step;
      if (source.Past(pos)) {
        if (!loop) {
          v.position = pos;
          return true;
        }
        pos = std::fmod(pos, source.Length());
      }
    }
    v.position = pos;
    return false;
  }

  Platform* platform_;
  bool open_ = false;
  const std::thread::id gameThread_;  // the one that selected the driver

  // Game thread.
  std::array<std::atomic<std::uint32_t>, kVoices> live_;
  std::array<TSound*, kVoices> slotSound_{};
  int cursor_ = 0;
  std::vector<Command> backlog_;
  std::vector<TSound*> released_;  // waiting for the mixer to let go

  // Shared.
  SpscRing<Command, 4096> queue_;

  // Audio thread.
  std::array<Voice, kVoices> voices_{};
  std::array<int, kVoices> active_{};
  int activeCount_ = 0;
};

}  // namespace

std::unique_ptr<AudioDriver> StartSonmixDriver() {
  Platform* platform = GetPlatform();
  if (platform == nullptr) return nullptr;
  auto mixer = std::make_unique<Sonmix>(platform);
  if (!mixer->Open()) {
    std::fprintf(stderr, "zorbex: no audio output can be opened; playing without sound\n");
    return nullptr;
  }
  return mixer;
}
