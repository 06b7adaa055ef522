// The drivers against real backends: OpenAL Soft writing through its wave
// backend, and Sonmix through SDL's disk audio driver. Both write what would
// have been heard to a file, which is read back and measured.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/embedded.h"
#include "engine/platform/sdl_platform.h"
#include "engine/sound.h"
#include "sound_fixtures.h"

using namespace soundtest;
namespace fs = std::filesystem;

namespace {

fs::path FreshDir(const char* name) {
  const fs::path dir = fs::path(testing::TempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The frames of one side where the sound is, from its first audible frame on.
std::vector<float> Audible(const std::vector<float>& side) {
  std::size_t first = 0;
  while (first < side.size() && std::fabs(side[first]) <= 0.01f) ++first;
  return {side.begin() + static_cast<std::ptrdiff_t>(first),
          side.begin() + static_cast<std::ptrdiff_t>(first + SoundingSpan(side))};
}

TEST(SoundBackend, OpenALPlaysThroughOpenALSoftWaveOutput) {
  if (void* lib = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL)) {
    dlclose(lib);
  } else {
    GTEST_SKIP() << "libopenal.so.1 is not installed";
  }
  const std::vector<std::uint8_t> toneOgg = EncodeOggVorbis(ToFloat(Tone(441, 11025, 44100, 0.5)), 1, 44100);
  const std::vector<std::uint8_t> hummOgg = EncodeOggVorbis(ToFloat(Tone(880, 4410, 44100, 0.8)), 1, 44100);
  if (toneOgg.empty()) GTEST_SKIP() << "libvorbisenc.so.2 is not installed: no Ogg fixtures";
  RegisterEmbeddedFile("sound\\al_tone.ogg", toneOgg.data(), toneOgg.size());
  RegisterEmbeddedFile("sound\\al_hum.ogg", hummOgg.data(), hummOgg.size());

  const fs::path dir = FreshDir("zorbex_openal_wave");
  const fs::path wav = dir / "out.wav";
  const fs::path conf = dir / "alsoft.conf";
  std::ofstream(conf) << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\nhrtf = false\n"
                      << "[wave]\nfile = " << wav.string() << "\n";
  EnvVar drivers("ALSOFT_DRIVERS", "wave");
  EnvVar config("ALSOFT_CONF", conf.string());

  SetPlatform(nullptr);
  ASSERT_EQ(SelectAudioDriver("openal"), 1);
  EXPECT_STREQ(CurrentAudioDriver(), "OpenAL");
  TSound* tone = LoadSoundFile("incbin::sound\\al_tone.ogg", 0);             // 250 ms
  TSound* hum = LoadSoundFile("incbin::sound\\al_hum.ogg", SOUND_LOOP);      // 100 ms (88 whole cycles), looping
  ASSERT_NE(tone, nullptr);
  ASSERT_NE(hum, nullptr);

  TChannel right = PlaySoundOn(tone);
  ChannelPan(right, 1);
  TChannel left = PlaySoundOn(hum);
  ChannelPan(left, -1);
  ChannelVolume(left, 0.5f);
  EXPECT_EQ(ChannelIsPlaying(right), 1);
  SleepMs(500);
  EXPECT_EQ(ChannelIsPlaying(right), 0);
  EXPECT_EQ(ChannelIsPlaying(left), 1);  // still looping
  ChannelStop(left);
  EXPECT_EQ(ChannelIsPlaying(left), 0);
  SleepMs(100);
  FreeSound(tone);
  FreeSound(hum);
  CloseAudioDriver();  // closing the device completes the file

  Wav out;
  ASSERT_TRUE(ReadWav(wav.string(), out)) << wav;
  ASSERT_EQ(out.channels, 2);
  ASSERT_EQ(out.rate, 44100);
  const std::vector<float> r = Audible(Side(out.samples, 1));
  const std::vector<float> l = Audible(Side(out.samples, 0));
  EXPECT_NEAR(r.size() / 44100.0, 0.25, 0.01);  // the tone, whole, on the right
  EXPECT_NEAR(ToneAmplitude(r, 441, 44100), 0.5, 0.05);
  EXPECT_GT(l.size() / 44100.0, 0.45);  // the loop, on the left, until stopped
  EXPECT_LT(l.size() / 44100.0, 0.75);
  EXPECT_NEAR(ToneAmplitude(l, 880, 44100), 0.4, 0.05);
  EXPECT_LT(ToneAmplitude(l, 441, 44100), 0.01);
}

TEST(SoundBackend, SonmixWritesItsMixThroughSdlDiskAudio) {
  const fs::path dir = FreshDir("zorbex_sdl_disk");
  const fs::path raw = dir / "out.raw";
  EnvVar driver("SDL_AUDIODRIVER", "disk");
  EnvVar file("SDL_DISKAUDIOFILE", raw.string());

  const std::vector<std::int16_t> pcm = Tone(441, 8820, 44100, 0.5);  // 200 ms
  {
    SdlPlatform sdl;
    SetPlatform(&sdl);
    if (SelectAudioDriver("Sonmix") != 1) {
      SetPlatform(nullptr);
      GTEST_SKIP() << "SDL's disk audio driver cannot open";
    }
    TSound* tone = SoundFromSamples(pcm.data(), 8820, 1, 44100, 0);
    TChannel ch = PlaySoundOn(tone);
    ChannelPan(ch, -1);
    SleepMs(500);
    EXPECT_EQ(ChannelIsPlaying(ch), 0);
    FreeSound(tone);
    CloseAudioDriver();
    SetPlatform(nullptr);
  }

  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  const std::vector<float> l = Audible(Side(samples, 0));
  EXPECT_NEAR(l.size() / 44100.0, 0.2, 0.002);
  EXPECT_NEAR(Peak(l), 0.5f, 0.002f);
  EXPECT_NEAR(ToneAmplitude(l, 441, 44100), 0.5, 0.01);
  EXPECT_EQ(Peak(Side(samples, 1)), 0.0f);
}

// The game thread hammers the mixer while SDL's audio thread pulls from it:
// starting, changing, stopping and freeing sounds must stay safe (the
// sanitizer build watches) and leave no voice behind.
TEST(SoundBackend, SonmixStaysConsistentUnderConcurrentUse) {
  const fs::path dir = FreshDir("zorbex_sdl_stress");
  EnvVar driver("SDL_AUDIODRIVER", "disk");
  EnvVar file("SDL_DISKAUDIOFILE", (dir / "out.raw").string());
  const std::vector<std::int16_t> pcm = Tone(441, 441, 44100, 0.2);  // 10 ms

  SdlPlatform sdl;
  SetPlatform(&sdl);
  if (SelectAudioDriver("Sonmix") != 1) {
    SetPlatform(nullptr);
    GTEST_SKIP() << "SDL's disk audio driver cannot open";
  }
  TSound* blip = SoundFromSamples(pcm.data(), 441, 1, 44100, 0);
  TSound* loop = SoundFromSamples(pcm.data(), 441, 1, 44100, SOUND_LOOP);
  std::vector<TChannel> held;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400); ++i) {
    TChannel ch = PlaySoundOn(i % 5 == 0 ? loop : blip);
    ChannelRate(ch, 0.5f + (i % 9) * 0.5f);
    ChannelPan(ch, (i % 3) - 1.0f);
    held.push_back(ch);
    if (i % 4 == 0) ChannelStop(held[static_cast<std::size_t>(i) / 2]);
    if (i % 250 == 249) {  // a sound freed while it plays, and another made
      FreeSound(loop);
      loop = SoundFromSamples(pcm.data(), 441, 1, 44100, SOUND_LOOP);
    }
    if (i % 20 == 0) SleepMs(1);
  }
  for (TChannel ch : held) ChannelStop(ch);
  SleepMs(100);
  for (TChannel ch : held) ASSERT_EQ(ChannelIsPlaying(ch), 0);
  EXPECT_GT(held.size(), 1000u);
  FreeSound(blip);
  FreeSound(loop);
  CloseAudioDriver();
  SetPlatform(nullptr);
}

}  // namespace
