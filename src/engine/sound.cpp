// Sound loading (libvorbisfile from memory), driver selection, the channel
// operations, and the silent driver.
#include "engine/sound.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "engine/embedded.h"
#include "engine/platform/platform.h"
#include "engine/sound_driver.h"

namespace {

// ---- Decoding ----------------------------------------------------------------

// libvorbisfile reads through these callbacks straight from the bytes.
struct MemoryReader {
  // The reader never owns the bytes; pos is its read offset, which reads and seeks keep between 0
  // and size.
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// Behaves like fread: it copies whole elements only. For example, size 4, count 3 and 10 bytes
// left gives want 12, then min 10, rounded down to 8 bytes, so it returns 2. It returns 0 once pos
// reaches size.
std::size_t ReadMemory(void* out, std::size_t size, std::size_t count, void* source) {
  auto* r = static_cast<MemoryReader*>(source);
  // Without this, the rounding below would divide by zero.
  if (size == 0) return 0;
  const std::size_t want = size * count;
  const std::size_t n = std::min(want, r->size - r->pos) / size * size;
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
  return n / size;
}

// Behaves like fseek, returning 0 on success or -1 for an unknown whence or a target outside
// 0..size. The end itself (target == size) is a valid position.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(r->pos);
  else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(r->size);
  else if (whence != SEEK_SET) return -1;
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(r->size)) return -1;
  r->pos = static_cast<std::size_t>(target);
  return 0;
}

// Reports the same offset that reads and seeks move.
long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->pos); }

// ---- The silent driver ----------------------------------------------------------

// Plays nothing but keeps time, so that a channel "plays" for as long as its
// sound would have: the game behaves the same with or without audio.
class NullDriver final : public AudioDriver {
 public:
  const char* Name() const override { return "Null"; }

  // Takes the first slot that no longer sounds, or appends a new one. The fresh generation makes
  // any older channel on a reused slot stop matching in Find.
  TChannel Play(TSound* sound) override {
    const double now = Now();
    std::size_t slot = 0;
    while (slot < voices_.size() && Sounding(voices_[slot], now)) ++slot;
    if (slot == voices_.size()) voices_.emplace_back();
    Voice& v = voices_[slot];
    v.generation = NextChannelGeneration();
    v.active = true;
    v.loop = sound->loop;
    // Length in seconds at rate 1; for example, 22050 frames at 44100 Hz gives 0.5 s. For a
    // streamed sound, frames is its declared length, so an undeclared length gives 0 and the
    // channel ends at once unless it loops.
    v.length = static_cast<double>(sound->frames) / sound->sampleRate;
    v.position = 0;
    v.rate = 1;
    v.since = now;
    return {static_cast<int>(slot), v.generation};
  }
  // Only clears active, so the slot becomes free for the next Play.
  void Stop(TChannel c) override {
    if (Voice* v = Find(c)) v->active = false;
  }
  // Worked out from the clock on every call; nothing is stored when a sound runs out.
  bool IsPlaying(TChannel c) override {
    Voice* v = Find(c);
    return v != nullptr && Sounding(*v, Now());
  }
  void SetVolume(TChannel, float) override {}
  void SetPan(TChannel, float) override {}
  // Folds the time played at the old rate into position before switching rates. For example, at
  // rate 1 from since 2.0 to now 2.5, position grows by 0.5 s; after that, each clock second at
  // rate 2 counts as two.
  void SetRate(TChannel c, float rate) override {
    Voice* v = Find(c);
    if (v == nullptr) return;
    const double now = Now();
    v->position += (now - v->since) * v->rate;
    v->since = now;
    v->rate = rate;
  }
  // Nothing mixes here, so the sound can go at once.
  void Release(TSound* sound) override { delete sound; }

 private:
  struct Voice {
    std::uint32_t generation = 0;
    bool active = false;
    bool loop = false;
    double length = 0;    // seconds at rate 1
    double position = 0;  // seconds played up to `since`
    double rate = 1;
    // Clock time, in seconds, at which position was last brought up to date.
    double since = 0;
  };

  // Uses the platform's audio clock when there is a platform, otherwise the steady clock.
  static double Now() {
    if (Platform* p = GetPlatform()) return p->AudioMillis() / 1000.0;
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  // A looping voice sounds until stopped; any other voice sounds while the time played at its rate
  // is under its length.
  static bool Sounding(const Voice& v, double now) {
    if (!v.active) return false;
    return v.loop || v.position + (now - v.since) * v.rate < v.length;
  }
  // Returns null for a slot out of range, a stale generation or a stopped voice.
  Voice* Find(TChannel c) {
    if (c.slot < 0 || static_cast<std::size_t>(c.slot) >= voices_.size()) return nullptr;
    Voice& v = voices_[static_cast<std::size_t>(c.slot)];
    return v.generation == c.generation && v.active ? &v : nullptr;
  }

  // Indexed by the channel's slot.
  std::vector<Voice> voices_;
};

// ---- The driver in place -----------------------------------------------------------

// Never destroyed: at exit the platform that carries the output may already
// be gone (it closes its own audio device), so nothing here may touch it then.
std::unique_ptr<AudioDriver>& Driver() {
  // Starts as the silent driver, so channel calls made before any selection still work.
  static auto* driver = new std::unique_ptr<AudioDriver>(std::make_unique<NullDriver>());
  return *driver;
}

// ASCII case-insensitive comparison; the cast to unsigned char keeps tolower defined for bytes
// above 127.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// NaN fails every comparison and would pass through std::clamp, so non-finite values are replaced
// first.
float Finite(float value, float otherwise) { return std::isfinite(value) ? value : otherwise; }

}  // namespace

// ---- Decoding ------------------------------------------------------------------------

struct OggDecoder::Impl {
  // The callbacks hold a pointer to this reader, so Impl lives behind impl_ and keeps its address
  // while the file is open.
  MemoryReader reader;
  OggVorbis_File file;
  bool opened = false;

  // Resets the read offset to 0. opened records success, so Close only clears a file that
  // ov_open_callbacks accepted.
  bool OpenFile(std::span<const std::uint8_t> bytes) {
    reader = {bytes.data(), bytes.size(), 0};
    // There is no close callback, because the bytes belong to the caller.
    const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
    opened = ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) == 0;
    return opened;
  }
  void Close() {
    if (opened) ov_clear(&file);
    opened = false;
  }
};

// open_ stays false on empty bytes, a failed open or an unusable header. A file that opened is
// still cleared by the destructor.
OggDecoder::OggDecoder(std::span<const std::uint8_t> bytes) : impl_(std::make_unique<Impl>()) {
  if (bytes.empty() || !impl_->OpenFile(bytes)) return;
  vorbis_info* info = ov_info(&impl_->file, -1);
  // rate_ is an int, while the header's rate is a long.
  if (info == nullptr || info->channels < 1 || info->rate <= 0 || info->rate > INT_MAX) return;
  inChannels_ = info->channels;
  // Files with two or more channels come out as stereo.
  channels_ = inChannels_ == 1 ? 1 : 2;
  rate_ = static_cast<int>(info->rate);
  open_ = true;
}

OggDecoder::~OggDecoder() { impl_->Close(); }

// A negative result from ov_pcm_total becomes 0, meaning the length is unknown.
std::int64_t OggDecoder::DeclaredFrames() const {
  if (!open_) return 0;
  const ogg_int64_t declared = ov_pcm_total(&impl_->file, -1);
  return declared > 0 ? declared : 0;
}

// Returns the long block size in samples, or 0 when there is no open file.
int OggDecoder::LongBlock() const {
  vorbis_info* info = open_ ? ov_info(&impl_->file, -1) : nullptr;
  return info != nullptr ? vorbis_info_blocksize(info, 1) : 0;
}

// Appends up to 4096 frames of channels_ interleaved samples each. Returns the frame count, 0 at
// the end, or -1 on an error or when not open. It loops only to skip holes.
long OggDecoder::ReadPiece(std::vector<std::int16_t>& out) {
  if (!open_) return -1;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&impl_->file, &pcm, 4096, &section);
    if (n == OV_HOLE) continue;  // a gap in the stream: carry on after it
    if (n <= 0) return n < 0 ? -1 : 0;
    // Chained streams may change their layout; keep ours and take what fits.
    const vorbis_info* now = ov_info(&impl_->file, section);
    const int have = now != nullptr ? now->channels : inChannels_;
    // Vorbis puts the centre between left and right in 3- and 5-or-more-channel files.
    const int source[2] = {0, have == 1 ? 0 : (have == 3 || have >= 5 ? 2 : 1)};
    for (long i = 0; i < n; ++i) {
      for (int c = 0; c < channels_; ++c) {
        // Clamping before scaling keeps every product within the int16 range; lrint rounds to the
        // nearest value.
        const float clamped = std::clamp(pcm[source[c]][i], -1.0f, 1.0f);
        out.push_back(static_cast<std::int16_t>(std::lrint(clamped * 32767.0f)));
      }
    }
    return n;
  }
}

// Goes back to the start by reopening the same bytes. If that fails, open_ stays false, so later
// reads return -1.
bool OggDecoder::Rewind() {
  if (!open_) return false;
  const std::span<const std::uint8_t> bytes{impl_->reader.data, impl_->reader.size};
  impl_->Close();
  open_ = impl_->OpenFile(bytes);
  return open_;
}

// ---- Loading -----------------------------------------------------------------------

TSound* DecodeSound(const std::uint8_t* bytes, std::size_t size, int flags) {
  // The caller owns the result. Null means no bytes, an unreadable stream, a decode error, too
  // many samples or a failed allocation.
  if (bytes == nullptr || size == 0) return nullptr;
  try {
    OggDecoder decoder({bytes, size});
    if (!decoder.Open()) return nullptr;
    const int channels = decoder.Channels();
    auto sound = std::make_unique<TSound>();
    sound->channels = channels;
    sound->sampleRate = decoder.Rate();
    sound->loop = (flags & SOUND_LOOP) != 0;
    // Room for the length the stream declares, but never for more than its
    // bytes can hold (each packet takes at least two bytes of the file and
    // gives at most half a long block) nor more than a sound may have.
    const std::int64_t declared = decoder.DeclaredFrames();
    if (declared > 0) {
      // For example, a long block of 2048 allows 1024 frames per packet, so 10000 bytes allow at
      // most 5000 × 1024 frames. A block size of 0 counts as 2, giving 1 frame per packet.
      const std::uint64_t blockFrames = static_cast<std::uint64_t>(std::max(decoder.LongBlock(), 2)) / 2;
      const std::uint64_t frames = std::min(static_cast<std::uint64_t>(declared), size / 2 * blockFrames);
      sound->samples.reserve(std::min(frames * channels, kMaxSoundSamples));
    }
    for (;;) {
      const long n = decoder.ReadPiece(sound->samples);
      if (n < 0) return nullptr;
      if (n == 0) break;
      // Checked after each piece, so decoding stops at most one piece past the limit.
      if (sound->samples.size() > kMaxSoundSamples) return nullptr;
    }
    // The frame count comes from what was actually decoded, not from the declared length.
    sound->frames = static_cast<int>(sound->samples.size() / static_cast<std::size_t>(channels));
    return sound.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A sound that is not streamed is decoded in full now. A streamed one keeps its bytes, and a voice
// decodes them while it plays.
TSound* LoadSoundFile(std::string_view path, int flags) {
  std::vector<std::uint8_t> storage;
  std::span<const std::uint8_t> view;
  if (!ReadFileView(path, storage, view)) return nullptr;
  if ((flags & SOUND_STREAM) == 0) return DecodeSound(view.data(), view.size(), flags);
  // Streamed: only the stream's layout is read now.
  OggDecoder decoder(view);
  if (!decoder.Open()) return nullptr;
  auto sound = std::make_unique<TSound>();
  sound->channels = decoder.Channels();
  sound->sampleRate = decoder.Rate();
  // frames is an int. The declared length can be 0 when unknown, and the silent driver times
  // channels by this value.
  sound->frames = static_cast<int>(std::min<std::int64_t>(decoder.DeclaredFrames(), INT_MAX));
  sound->loop = (flags & SOUND_LOOP) != 0;
  sound->oggStorage = std::move(storage);  // empty for embedded files, which stay where they are
  // The span points into the sound's own buffer once storage has been moved into it.
  sound->ogg = sound->oggStorage.empty() ? view : std::span<const std::uint8_t>(sound->oggStorage);
  return sound.release();
}

TSound* SoundFromSamples(const std::int16_t* interleaved, int frames, int channels, int sampleRate, int flags) {
  if (frames < 0 || (channels != 1 && channels != 2) || sampleRate <= 0) return nullptr;
  if (frames > 0 && interleaved == nullptr) return nullptr;
  // The limit is checked in size_t before anything is allocated or copied.
  if (static_cast<std::size_t>(frames) * channels > kMaxSoundSamples) return nullptr;
  auto* sound = new TSound;
  sound->channels = channels;
  sound->sampleRate = sampleRate;
  sound->frames = frames;
  sound->loop = (flags & SOUND_LOOP) != 0;
  sound->samples.assign(interleaved, interleaved + static_cast<std::size_t>(frames) * channels);
  return sound;
}

// Sonmix deletes the sound only after its mixer has let go of it; the silent driver deletes it at
// once.
void FreeSound(TSound* sound) {
  if (sound != nullptr) Driver()->Release(sound);
}

// ---- Drivers -------------------------------------------------------------------------

std::uint32_t NextChannelGeneration() {
  // Wraps past 0, so 0 can keep meaning "no voice": after 4294967295, the increment gives 0, which
  // is bumped to 1.
  static std::uint32_t generation = 0;
  if (++generation == 0) ++generation;
  return generation;
}

int SelectAudioDriver(std::string_view name) {
  // Matching ignores case, so "sonmix" selects Sonmix.
  const bool openAL = SameName(name, "OpenAL"), sonmix = SameName(name, "Sonmix");
  if (!openAL && !sonmix && !SameName(name, "Null")) return 0;  // no such driver: the one in place plays on
  std::unique_ptr<AudioDriver>& driver = Driver();
  // The old driver goes first: OpenAL and Sonmix cannot share the output.
  driver = std::make_unique<NullDriver>();
  if (!openAL && !sonmix) return 1;
  std::unique_ptr<AudioDriver> started = openAL ? StartOpenALDriver() : StartSonmixDriver();
  // The silent driver stays in place. Channels from the old driver now find no voice.
  if (started == nullptr) return 0;
  driver = std::move(started);
  return 1;
}

const char* CurrentAudioDriver() { return Driver()->Name(); }

// Destroying the current driver lets Sonmix close its output.
void CloseAudioDriver() { Driver() = std::make_unique<NullDriver>(); }

// ---- Channels ------------------------------------------------------------------------

namespace {

// Null means nothing is recorded. The vector belongs to the caller.
std::vector<SoundEvent>* soundTrace = nullptr;

void Trace(SoundEvent::Kind kind, TChannel channel, float value, const TSound* sound = nullptr) {
  if (soundTrace != nullptr && channel.Valid()) soundTrace->push_back({kind, sound, channel, value});
}

}  // namespace

void SetSoundTrace(std::vector<SoundEvent>* trace) { soundTrace = trace; }

// Stops the given channel first, so reusing a handle never leaves two sounds playing. A null sound
// only stops it. Returns an invalid channel when the driver has no free voice.
TChannel PlaySoundOn(TSound* sound, TChannel channel) {
  if (channel.Valid()) ChannelStop(channel);
  if (sound == nullptr) return {};
  const TChannel started = Driver()->Play(sound);
  Trace(SoundEvent::Kind::Start, started, 0, sound);
  return started;
}

void ChannelStop(TChannel channel) {
  if (!channel.Valid()) return;
  Trace(SoundEvent::Kind::Stop, channel, 0);
  Driver()->Stop(channel);
}

int ChannelIsPlaying(TChannel channel) { return channel.Valid() && Driver()->IsPlaying(channel) ? 1 : 0; }

void ChannelVolume(TChannel channel, float volume) {
  // Records the value as passed, before any clamping.
  Trace(SoundEvent::Kind::Volume, channel, volume);
  // NaN becomes 0 (silence), and 1.5 becomes 1.
  if (channel.Valid()) Driver()->SetVolume(channel, std::clamp(Finite(volume, 0.0f), 0.0f, 1.0f));
}

void ChannelPan(TChannel channel, float pan) {
  Trace(SoundEvent::Kind::Pan, channel, pan);
  // NaN becomes 0, the centre.
  if (channel.Valid()) Driver()->SetPan(channel, std::clamp(Finite(pan, 0.0f), -1.0f, 1.0f));
}

void ChannelRate(TChannel channel, float rate) {
  Trace(SoundEvent::Kind::Rate, channel, rate);
  // NaN becomes 1, and 0 becomes 1/64, so Sonmix's step (rate × sample rate / output rate) stays
  // positive.
  if (channel.Valid()) Driver()->SetRate(channel, std::clamp(Finite(rate, 1.0f), 1.0f / 64, 64.0f));
}
