// Driver selection, the start-up audio steps and the silent driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/platform/virtual_platform.h"
#include "engine/sound.h"
#include "sound_fixtures.h"
#include "world/sounds.h"

using namespace soundtest;

namespace {

// A headless platform that, like a desktop, lets drivers use the system's own
// sound libraries; its Sonmix output is still captured.
class DesktopLikePlatform : public VirtualPlatform {
 public:
  bool SystemAudioAllowed() override { return true; }
};

TEST(SoundDriver, NamesAreMatchedWithoutRegardToCase) {
  struct Case {
    const char* name;
    int result;
    const char* driver;
  };
  // A known driver that cannot start leaves the silent one in place; a name no
  // driver has changes nothing.
  const Case cases[] = {
      {"Sonmix", 1, "Sonmix"},  {"SONMIX", 1, "Sonmix"}, {"sonMix", 1, "Sonmix"},  {"null", 1, "Null"},
      {"NULL", 1, "Null"},      {"openal", 0, "Null"},   {"OpenAL", 0, "Null"},    {"", 0, "Sonmix"},
      {"Sonmix2", 0, "Sonmix"}, {"Direct", 0, "Sonmix"}, {"Open AL", 0, "Sonmix"},
  };
  VirtualPlatform platform;  // declines OpenAL: everything must pass through its capture
  SetPlatform(&platform);
  for (const Case& c : cases) {
    SelectAudioDriver("Sonmix");
    EXPECT_EQ(SelectAudioDriver(c.name), c.result) << c.name;
    EXPECT_STREQ(CurrentAudioDriver(), c.driver) << c.name;
  }
  CloseAudioDriver();
  SetPlatform(nullptr);
}

TEST(SoundDriver, AnUnknownNameLeavesThePlayingChannelsSounding) {
  VirtualPlatform platform;
  platform.SetCaptureAudio(true);
  SetPlatform(&platform);
  ASSERT_EQ(SelectAudioDriver("Sonmix"), 1);
  const std::vector<std::int16_t> pcm = Tone(441, 4410, 44100, 0.5);
  TSound* hum = SoundFromSamples(pcm.data(), 4410, 1, 44100, SOUND_LOOP);
  const TChannel channel = PlaySoundOn(hum);
  platform.Advance(100);
  EXPECT_EQ(SelectAudioDriver("Sonmics"), 0);
  EXPECT_STREQ(CurrentAudioDriver(), "Sonmix");
  EXPECT_EQ(ChannelIsPlaying(channel), 1);
  const std::size_t before = platform.CapturedAudio().size();
  platform.Advance(100);
  const std::vector<float> after(platform.CapturedAudio().begin() + static_cast<std::ptrdiff_t>(before),
                                 platform.CapturedAudio().end());
  EXPECT_NEAR(Peak(after), 0.5f, 0.002f) << "the hum goes on";
  FreeSound(hum);
  CloseAudioDriver();
  SetPlatform(nullptr);
}

TEST(SoundDriver, StartUpFallsBackToSonmixWhenOpenALCannotStart) {
  const std::vector<std::int16_t> pcm = Tone(441, 4410, 44100, 0.5);
  struct Case {
    const char* what;
    bool desktop;
    const char* library;
  };
  // OpenAL Soft with only its wave backend and no file to write has no device.
  const std::string conf = testing::TempDir() + "zorbex_no_device.conf";
  std::ofstream(conf) << "[general]\nchannels = stereo\n";
  const Case cases[] = {
      {"the platform keeps audio to itself", false, nullptr},
      {"no OpenAL library", true, "libzorbex-test-no-such-openal.so.1"},
      {"no OpenAL device", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvVar drivers("ALSOFT_DRIVERS", "wave");
    EnvVar config("ALSOFT_CONF", conf);
    VirtualPlatform virtualPlatform;
    DesktopLikePlatform desktop;
    VirtualPlatform& platform = c.desktop ? desktop : virtualPlatform;
    platform.SetCaptureAudio(true);
    SetPlatform(&platform);
    SetOpenALLibraryName(c.library);

    testing::internal::CaptureStdout();
    StartAudio();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SONMIX AUDIO SET\n");
    EXPECT_STREQ(CurrentAudioDriver(), "Sonmix");

    TSound* tone = SoundFromSamples(pcm.data(), 4410, 1, 44100, 0);
    PlaySoundOn(tone);
    platform.Advance(100);
    EXPECT_NEAR(Peak(platform.CapturedAudio()), 0.5f, 0.002f);  // what was heard is captured

    FreeSound(tone);
    CloseAudioDriver();
    SetOpenALLibraryName(nullptr);
    SetPlatform(nullptr);
  }
}

TEST(SoundDriver, WithNoOutputAtAllTheSilentDriverKeepsEveryOperationWorking) {
  SetPlatform(nullptr);  // no platform: neither OpenAL (library aside) nor Sonmix has an output
  SetOpenALLibraryName("libzorbex-test-no-such-openal.so.1");
  testing::internal::CaptureStdout();
  StartAudio();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SONMIX AUDIO SET\n");
  EXPECT_STREQ(CurrentAudioDriver(), "Null");
  SetOpenALLibraryName(nullptr);

  // The silent driver keeps time by the clock: a channel plays as long as its
  // sound would have.
  VirtualPlatform clock;
  SetPlatform(&clock);
  const std::vector<std::int16_t> pcm = Tone(441, 4410, 44100, 0.5);  // 100 ms
  TSound* blip = SoundFromSamples(pcm.data(), 4410, 1, 44100, 0);
  TSound* loop = SoundFromSamples(pcm.data(), 4410, 1, 44100, SOUND_LOOP);

  TChannel a = PlaySoundOn(blip);
  TChannel b = PlaySoundOn(loop);
  ChannelVolume(a, 0.3f);
  ChannelPan(a, -1);
  clock.Advance(50);
  ChannelRate(a, 0.5f);  // the remaining 50 ms of sound now take 100 ms
  clock.Advance(90);
  EXPECT_EQ(ChannelIsPlaying(a), 1);
  clock.Advance(20);
  EXPECT_EQ(ChannelIsPlaying(a), 0);
  clock.Advance(1000);
  EXPECT_EQ(ChannelIsPlaying(b), 1);
  ChannelStop(b);
  EXPECT_EQ(ChannelIsPlaying(b), 0);
  FreeSound(blip);
  FreeSound(loop);
  SetPlatform(nullptr);
}

TEST(SoundDriver, StartUpLoadsTheTwelveEffectsAndPrimesTheClickChannel) {
  static const std::vector<std::uint8_t> ogg = EncodeOggVorbis(ToFloat(Tone(441, 2205, 44100, 0.5)), 1, 44100);
  if (ogg.empty()) GTEST_SKIP() << "libvorbisenc.so.2 is not installed: no Ogg fixtures";
  const char* names[] = {"snd_shot1", "snd_shot2", "snd_alarm",    "snd_explode", "snd_wallhit", "snd_coin",
                         "snd_gunload", "snd_powerup", "snd_teleport", "snd_click", "snd_1up",     "snd_die"};
  for (const char* n : names) RegisterEmbeddedFile(std::string("sound\\") + n + ".ogg", ogg.data(), ogg.size());

  VirtualPlatform platform;
  platform.SetCaptureAudio(true);
  SetPlatform(&platform);
  testing::internal::CaptureStdout();
  StartAudio();
  testing::internal::GetCapturedStdout();
  LoadSoundEffects();
  TSound** effects[] = {&sndShot1,   &sndShot2,   &sndAlarm,    &sndExplode, &sndWallHit, &sndCoin,
                        &sndGunLoad, &sndPowerUp, &sndTeleport, &sndClick,   &sndOneUp,   &sndDie};
  for (TSound** s : effects) {
    ASSERT_NE(*s, nullptr);
    EXPECT_FALSE((*s)->loop);
    EXPECT_EQ((*s)->frames, 2205);
  }

  PrimeClickChannel();
  EXPECT_TRUE(lastSoundChannel.Valid());
  EXPECT_EQ(ChannelIsPlaying(lastSoundChannel), 0);
  ChannelRate(lastSoundChannel, 1.2f);
  ChannelVolume(lastSoundChannel, 0.5f);
  platform.Advance(100);
  EXPECT_EQ(Peak(platform.CapturedAudio()), 0.0f);  // the click was never heard

  for (TSound** s : effects) {
    FreeSound(*s);
    *s = nullptr;
  }
  CloseAudioDriver();
  SetPlatform(nullptr);
}

// The game's platform goes when main returns, before the engine's statics.
TEST(SoundDriver, ExitingWithTheMixerOpenLeavesTheGonePlatformAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* platform = new VirtualPlatform;
        SetPlatform(platform);
        SelectAudioDriver("Sonmix");
        PlaySoundOn(SoundFromSamples(nullptr, 0, 1, 44100, 0));
        delete platform;
        SetPlatform(nullptr);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
