// Sound: decoded Ogg Vorbis sounds, channels, and the output drivers.
//
// Three drivers: "OpenAL" (libopenal found at run time), "Sonmix" (our own
// mixer, pulled by the platform's audio output) and "Null" (silent). Every
// operation below is called from the game thread only and never waits for the
// audio thread: commands are posted and the playing flag is an atomic read.
//
// Pan law (Sonmix): a balance law, linear, with the centre at full level on
// both sides:
//   left gain  = volume * (1 - max(pan, 0))
//   right gain = volume * (1 + min(pan, 0))
// so pan 1 silences the left side, pan -1 the right side, and pan 0 plays the
// sound as recorded. Mono sounds feed both sides; a stereo sound's left and
// right channels each take their side's gain.
// OpenAL places a mono source on the half circle in front of the listener at
// sin(angle) = pan and leaves the panning to the library (OpenAL Soft: pan +-1
// is silent on the far side, the centre about 0.6 on each side); stereo sounds
// play unpanned there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

enum : int {
  SOUND_LOOP = 1,    // load flag: the sound repeats until its channel is stopped
  SOUND_STREAM = 2,  // load flag: kept as Ogg Vorbis and decoded while it plays (long tunes)
};

// A sound: decoded into memory as 16-bit PCM, or (streamed) kept as its Ogg
// Vorbis data, which Sonmix decodes a piece at a time as the sound plays and
// OpenAL decodes whole into its buffer the first time the sound plays. Both
// give the same samples.
struct TSound {
  int channels = 1;  // 1 mono, 2 stereo (interleaved)
  int sampleRate = 44100;
  int frames = 0;    // a streamed sound: the length its stream declares
  bool loop = false;
  std::vector<std::int16_t> samples;  // frames * channels; empty when streamed
  std::span<const std::uint8_t> ogg;  // a streamed sound's data (embedded, or in oggStorage)
  std::vector<std::uint8_t> oggStorage;

  bool Streamed() const { return !ogg.empty(); }

  // Driver data: the OpenAL buffer made for this sound (0 before first use).
  std::uint32_t alBuffer = 0;
  // Set by the mixer once it has let go of a sound the game released.
  std::atomic<bool> mixerReleased{false};
};

// One playing voice as the game holds it: a small value, free to copy and to
// drop. A handle whose sound has ended (or was stopped) stays harmless: every
// operation on it does nothing and ChannelIsPlaying gives 0.
struct TChannel {
  int slot = -1;
  std::uint32_t generation = 0;

  bool Valid() const { return slot >= 0; }
};

// The longest sound kept, in samples (frames times channels): over twelve
// minutes of 44.1 kHz stereo, 128 MiB. Longer sounds do not load.
inline constexpr std::size_t kMaxSoundSamples = std::size_t{1} << 26;

// Decodes a whole Ogg Vorbis file ("incbin::" paths from the embedded files,
// others from disk), or with SOUND_STREAM keeps it to be decoded as it plays.
// flags: SOUND_LOOP, SOUND_STREAM. Null when the file cannot be read, is not
// Ogg Vorbis or (decoded whole) is too long.
TSound* LoadSoundFile(std::string_view path, int flags);
// Decodes Ogg Vorbis bytes held in memory; null when they are not Ogg Vorbis
// or are too long.
TSound* DecodeSound(const std::uint8_t* bytes, std::size_t size, int flags);
// Builds a sound from interleaved 16-bit PCM (tests and tools); null beyond
// the longest sound kept.
TSound* SoundFromSamples(const std::int16_t* interleaved, int frames, int channels, int sampleRate,
                         int flags);
// Releases a sound. Channels still playing it are stopped first; the memory
// goes once the driver no longer reads it. Null is ignored.
void FreeSound(TSound* sound);

// Selects and starts an output driver: "OpenAL", "Sonmix" or "Null", in any
// case. The previous driver is closed first. Returns 1 on success, 0 when the
// driver cannot start (the Null driver is then in place) or when no driver has
// that name (the driver in place is left alone, its channels playing on).
int SelectAudioDriver(std::string_view name);
// The driver in place: "OpenAL", "Sonmix" or "Null".
const char* CurrentAudioDriver();
// Closes the driver in place (the Null driver takes over). Before the platform
// that carries Sonmix's output goes away, this must have been called.
void CloseAudioDriver();

// Starts sound on a fresh channel at volume 1, pan 0, rate 1, and returns it.
// Volume, pan and rate given to the channel right after (Sonmix waits a few
// milliseconds for them) are in force from the sound's first sample.
// A channel passed in is stopped first; the sound still gets a new channel.
// Returns an invalid channel for a null sound or when every voice is busy
// (nothing playing is ever cut to make room).
TChannel PlaySoundOn(TSound* sound, TChannel channel = {});
void ChannelStop(TChannel channel);
// 1 while the channel is still sounding.
int ChannelIsPlaying(TChannel channel);
// 0 silent .. 1 full; below 0 is silence, above 1 plays at 1.
void ChannelVolume(TChannel channel, float volume);
// -1 full left .. 0 centre .. 1 full right (clamped).
void ChannelPan(TChannel channel, float pan);
// Playback speed: 1 as recorded, 2 twice as fast and an octave higher
// (clamped to 1/64 .. 64).
void ChannelRate(TChannel channel, float rate);

// What the game asked of its channels, recorded in order while a trace is
// set: the sound each channel started with, and the volume, pan and rate given
// to it (as asked, before any clamping). For tests and reviews of which sound
// plays how; the drivers are not involved.
struct SoundEvent {
  enum class Kind : std::uint8_t { Start, Stop, Volume, Pan, Rate };
  Kind kind = Kind::Start;
  const TSound* sound = nullptr;  // Start only
  TChannel channel;
  float value = 0;                // Volume, Pan, Rate
};
// Null ends the recording.
void SetSoundTrace(std::vector<SoundEvent>* trace);

// The shared library the OpenAL driver opens; tests point it elsewhere to see
// the driver decline when it is missing.
void SetOpenALLibraryName(const char* soname);
