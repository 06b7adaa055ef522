// The OpenAL driver: libopenal looked up at run time, so that a system without
// it still runs the game (on Sonmix). Each channel is a source from a pool that
// grows on demand; each sound gets its buffer the first time it plays.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/sound.h"
#include "engine/sound_driver.h"

namespace {

// A function-local static, so SetOpenALLibraryName can change the name before a driver's Start
// opens the library.
std::string& LibraryName() {
  static std::string name = "libopenal.so.1";
  return name;
}

// Start creates up to this many sources; Play adds more on demand up to kMaxSources.
constexpr int kInitialSources = 32;
constexpr int kMaxSources = 256;

// The entry points we use, typed from the installed headers.
struct OpenALApi {
  LPALCOPENDEVICE alcOpenDevice;
  LPALCCLOSEDEVICE alcCloseDevice;
  LPALCCREATECONTEXT alcCreateContext;
  LPALCDESTROYCONTEXT alcDestroyContext;
  LPALCMAKECONTEXTCURRENT alcMakeContextCurrent;
  LPALGETERROR alGetError;
  LPALISEXTENSIONPRESENT alIsExtensionPresent;
  LPALDISTANCEMODEL alDistanceModel;
  LPALGENSOURCES alGenSources;
  LPALDELETESOURCES alDeleteSources;
  LPALGENBUFFERS alGenBuffers;
  LPALDELETEBUFFERS alDeleteBuffers;
  LPALBUFFERDATA alBufferData;
  LPALSOURCEI alSourcei;
  LPALSOURCEF alSourcef;
  LPALSOURCE3F alSource3f;
  LPALSOURCEPLAY alSourcePlay;
  LPALSOURCESTOP alSourceStop;
  LPALGETSOURCEI alGetSourcei;

  // Tries every entry point even after one is missing, and returns false if any was absent.
  bool Load(void* lib) {
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      if (fn == nullptr) ok = false;
    };
    get(alcOpenDevice, "alcOpenDevice");
    get(alcCloseDevice, "alcCloseDevice");
    get(alcCreateContext, "alcCreateContext");
    get(alcDestroyContext, "alcDestroyContext");
    get(alcMakeContextCurrent, "alcMakeContextCurrent");
    get(alGetError, "alGetError");
    get(alIsExtensionPresent, "alIsExtensionPresent");
    get(alDistanceModel, "alDistanceModel");
    get(alGenSources, "alGenSources");
    get(alDeleteSources, "alDeleteSources");
    get(alGenBuffers, "alGenBuffers");
    get(alDeleteBuffers, "alDeleteBuffers");
    get(alBufferData, "alBufferData");
    get(alSourcei, "alSourcei");
    get(alSourcef, "alSourcef");
    get(alSource3f, "alSource3f");
    get(alSourcePlay, "alSourcePlay");
    get(alSourceStop, "alSourceStop");
    get(alGetSourcei, "alGetSourcei");
    return ok;
  }
};

// Owns the loaded library, the device and context, a growing pool of sources (slots_) and the list
// of sounds given buffers (prepared_); a channel handle is a slot index plus the generation it was
// played with.
class OpenALDriver final : public AudioDriver {
 public:
  // Also runs after a failed Start, so each step checks what was created. Sources are stopped,
  // detached and deleted before the buffers, because OpenAL will not delete a buffer still
  // attached to a source; the library closes last because every call above goes through its
  // pointers.
  ~OpenALDriver() override {
    if (context_ != nullptr) {
      for (Slot& s : slots_) {
        al_.alSourceStop(s.source);
        al_.alSourcei(s.source, AL_BUFFER, 0);
        al_.alDeleteSources(1, &s.source);
      }
      for (TSound* sound : prepared_) {
        al_.alDeleteBuffers(1, &sound->alBuffer);
        sound->alBuffer = 0;
      }
      al_.alcMakeContextCurrent(nullptr);
      al_.alcDestroyContext(context_);
    }
    if (device_ != nullptr) al_.alcCloseDevice(device_);
    if (library_ != nullptr) dlclose(library_);
  }

  // Returns false at the first missing piece; the caller then drops the driver, and the destructor
  // undoes whatever was opened.
  bool Start() {
    const std::string& name = LibraryName();
    library_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    // No OpenAL library, or no output device for it, is an ordinary machine:
    // the game falls back to its own mixer without a word.
    if (library_ == nullptr) return false;
    if (!al_.Load(library_)) {
      std::fprintf(stderr, "zorbex: %s lacks OpenAL entry points\n", name.c_str());
      return false;
    }
    device_ = al_.alcOpenDevice(nullptr);
    if (device_ == nullptr) return false;
    context_ = al_.alcCreateContext(device_, nullptr);
    if (context_ == nullptr || !al_.alcMakeContextCurrent(context_)) {
      std::fprintf(stderr, "zorbex: OpenAL cannot create a context\n");
      return false;
    }
    // Clears any error left by setup, so later checks see only errors of their own.
    al_.alGetError();
    // Direction alone places a sound; distance never attenuates it.
    al_.alDistanceModel(AL_NONE);
    // With this extension present, Play sends stereo sounds straight to the output channels.
    directChannels_ = al_.alIsExtensionPresent("AL_SOFT_direct_channels");
    for (int i = 0; i < kInitialSources; ++i) {
      if (!AddSource()) break;
    }
    // Zero sources fail the start; fewer than kInitialSources is accepted.
    if (slots_.empty()) {
      std::fprintf(stderr, "zorbex: OpenAL gives no sources\n");
      return false;
    }
    return true;
  }

  const char* Name() const override { return "OpenAL"; }

  // Reuses the first source that is not playing, otherwise grows the pool; returns an empty
  // channel when no buffer can be made or the pool is full.
  TChannel Play(TSound* sound) override {
    if (!Prepare(sound)) return {};
    int index = -1;
    for (std::size_t i = 0; i < slots_.size() && index < 0; ++i) {
      if (!SourcePlaying(slots_[i].source)) index = static_cast<int>(i);
    }
    if (index < 0) {
      if (!AddSource()) return {};
      index = static_cast<int>(slots_.size()) - 1;
    }
    Slot& s = slots_[static_cast<std::size_t>(index)];
    // A fresh generation makes handles from earlier plays on this slot find nothing.
    s.generation = NextChannelGeneration();
    s.sound = sound;
    const ALuint src = s.source;
    // A source that is not playing may still be paused, and OpenAL refuses a new buffer on a
    // paused source.
    al_.alSourceStop(src);
    al_.alSourcei(src, AL_BUFFER, static_cast<ALint>(sound->alBuffer));
    al_.alSourcei(src, AL_LOOPING, sound->loop ? AL_TRUE : AL_FALSE);
    if (directChannels_) al_.alSourcei(src, AL_DIRECT_CHANNELS_SOFT, sound->channels == 2 ? AL_TRUE : AL_FALSE);
    // Gain, pitch and position are reset, so nothing set on the slot's previous channel carries
    // over.
    al_.alSourcef(src, AL_GAIN, 1.0f);
    al_.alSourcef(src, AL_PITCH, 1.0f);
    PlaceAt(src, 0.0f);
    al_.alSourcePlay(src);
    return {index, s.generation};
  }

  // A stale or out-of-range handle is ignored here and by the setters below.
  void Stop(TChannel c) override {
    if (Slot* s = Find(c)) al_.alSourceStop(s->source);
  }

  bool IsPlaying(TChannel c) override {
    Slot* s = Find(c);
    return s != nullptr && SourcePlaying(s->source);
  }

  void SetVolume(TChannel c, float volume) override {
    if (Slot* s = Find(c)) al_.alSourcef(s->source, AL_GAIN, volume);
  }
  void SetPan(TChannel c, float pan) override {
    if (Slot* s = Find(c)) PlaceAt(s->source, pan);
  }
  void SetRate(TChannel c, float rate) override {
    if (Slot* s = Find(c)) al_.alSourcef(s->source, AL_PITCH, rate);
  }

  // Detaches the sound from every slot still using it before deleting its buffer, then deletes the
  // sound itself; the pointer must not be used afterwards.
  void Release(TSound* sound) override {
    for (Slot& s : slots_) {
      if (s.sound != sound) continue;
      al_.alSourceStop(s.source);
      al_.alSourcei(s.source, AL_BUFFER, 0);
      s.sound = nullptr;
    }
    if (sound->alBuffer != 0) {
      al_.alDeleteBuffers(1, &sound->alBuffer);
      std::erase(prepared_, sound);
    }
    delete sound;
  }

 private:
  struct Slot {
    ALuint source = 0;
    std::uint32_t generation = 0;
    TSound* sound = nullptr;
  };

  // Refuses at kMaxSources or on any OpenAL error, leaving the pool unchanged.
  bool AddSource() {
    if (static_cast<int>(slots_.size()) >= kMaxSources) return false;
    al_.alGetError();
    ALuint src = 0;
    al_.alGenSources(1, &src);
    if (al_.alGetError() != AL_NO_ERROR) return false;
    // Positions are relative to the listener: pan only turns the direction.
    al_.alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    slots_.push_back({src, 0, nullptr});
    return true;
  }

  // A buffer is made once per sound and reused for every later play; an alBuffer of 0 means none
  // yet.
  bool Prepare(TSound* sound) {
    if (sound->alBuffer != 0) return true;
    al_.alGetError();
    ALuint buffer = 0;
    al_.alGenBuffers(1, &buffer);
    if (al_.alGetError() != AL_NO_ERROR) return false;
    const ALenum format = sound->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // A streamed sound is decoded whole into the buffer: OpenAL plays it from there.
    std::vector<std::int16_t> decoded;
    // Decoding stops at the end of the stream or once more than kMaxSoundSamples samples are held;
    // the last piece read may take it past that.
    if (sound->Streamed()) {
      OggDecoder decoder(sound->ogg);
      long piece = 1;
      while (piece > 0 && decoded.size() <= kMaxSoundSamples) piece = decoder.ReadPiece(decoded);
    }
    const std::vector<std::int16_t>& samples = sound->Streamed() ? decoded : sound->samples;
    // The size is in bytes, two per 16-bit sample.
    al_.alBufferData(buffer, format, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)),
                     sound->sampleRate);
    // A rejected upload deletes the new buffer, so the sound stays unprepared and a later play
    // tries again.
    if (al_.alGetError() != AL_NO_ERROR) {
      al_.alDeleteBuffers(1, &buffer);
      return false;
    }
    sound->alBuffer = buffer;
    prepared_.push_back(sound);
    return true;
  }

  // On the half circle in front of the listener, sin(angle) = pan.
  void PlaceAt(ALuint source, float pan) {
    // pan 0 gives (0, 0, -1), straight ahead; pan 0.6 gives (0.6, 0, -0.8); pan -1 gives (-1, 0,
    // 0), full left. The max keeps the root real when |pan| exceeds 1.
    al_.alSource3f(source, AL_POSITION, pan, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - pan * pan)));
  }

  // Paused and initial sources count as not playing, so Play may reuse them.
  bool SourcePlaying(ALuint source) {
    ALint state = AL_STOPPED;
    al_.alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

  // A handle is valid only while its slot index is in range and the slot's generation still
  // matches.
  Slot* Find(TChannel c) {
    if (c.slot < 0 || static_cast<std::size_t>(c.slot) >= slots_.size()) return nullptr;
    Slot& s = slots_[static_cast<std::size_t>(c.slot)];
    return s.generation == c.generation ? &s : nullptr;
  }

  OpenALApi al_{};
  void* library_ = nullptr;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool directChannels_ = false;
  std::vector<Slot> slots_;
  std::vector<TSound*> prepared_;  // sounds holding one of our buffers
};

}  // namespace

// Null restores the default name; the change affects drivers started afterwards.
void SetOpenALLibraryName(const char* soname) { LibraryName() = soname != nullptr ? soname : "libopenal.so.1"; }

// Returns null when the platform forbids system audio or Start fails; a failed driver is destroyed
// here, releasing whatever Start opened.
std::unique_ptr<AudioDriver> StartOpenALDriver() {
  Platform* platform = GetPlatform();
  if (platform != nullptr && !platform->SystemAudioAllowed()) return nullptr;
  auto driver = std::make_unique<OpenALDriver>();
  if (!driver->Start()) return nullptr;
  return driver;
}
