// Sonmix on the VirtualPlatform: the captured output is exactly what was mixed.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/virtual_platform.h"
#include "engine/sound.h"
#include "sound_fixtures.h"

using namespace soundtest;

namespace {

constexpr int kRate = 44100;

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&platform_);
    platform_.SetCaptureAudio(true);
    ASSERT_EQ(SelectAudioDriver("Sonmix"), 1);
  }
  void TearDown() override {
    for (TSound* s : sounds_) FreeSound(s);
    CloseAudioDriver();
    SetPlatform(nullptr);
  }

  TSound* MakeTone(double hz, double seconds, double amplitude, int flags = 0, int rate = kRate) {
    const int frames = static_cast<int>(seconds * rate);
    const std::vector<std::int16_t> pcm = Tone(hz, frames, rate, amplitude);
    TSound* s = SoundFromSamples(pcm.data(), frames, 1, rate, flags);
    sounds_.push_back(s);
    return s;
  }

  // Advances the virtual clock and returns the stereo audio mixed meanwhile.
  std::vector<float> Run(int ms) {
    const std::size_t before = platform_.CapturedAudio().size();
    platform_.Advance(static_cast<std::uint32_t>(ms));
    const std::vector<float>& all = platform_.CapturedAudio();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  VirtualPlatform platform_;
  std::vector<TSound*> sounds_;
};

TEST_F(MixerTest, PanFollowsTheBalanceLaw) {
  struct Case {
    float pan, left, right;  // expected gains
  };
  const Case cases[] = {{-1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {0.5f, 0.5f, 1}, {-0.25f, 1, 0.75f}, {-7, 1, 0}};
  TSound* tone = MakeTone(441, 0.2, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    TChannel ch = PlaySoundOn(tone);
    ChannelPan(ch, c.pan);
    const std::vector<float> out = Run(250);
    EXPECT_NEAR(Peak(Side(out, 0)), 0.5f * c.left, 0.002f);
    EXPECT_NEAR(Peak(Side(out, 1)), 0.5f * c.right, 0.002f);
  }
}

TEST_F(MixerTest, VolumeScalesAmplitudeAndIsClampedToZeroToOne) {
  struct Case {
    float volume, gain;
  };
  const Case cases[] = {{0.5f, 0.5f}, {0.25f, 0.25f}, {0, 0}, {-0.3f, 0}, {1.7f, 1}};
  TSound* tone = MakeTone(441, 0.2, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    TChannel ch = PlaySoundOn(tone);
    ChannelVolume(ch, c.volume);
    const std::vector<float> out = Run(250);
    EXPECT_NEAR(Peak(Side(out, 0)), 0.5f * c.gain, 0.002f);
    EXPECT_NEAR(Peak(Side(out, 1)), 0.5f * c.gain, 0.002f);
  }
}

TEST_F(MixerTest, RateChangesDurationAndPitchAtAnySourceRate) {
  struct Case {
    int sourceRate;
    float rate;
  };
  const Case cases[] = {{kRate, 1}, {kRate, 2}, {kRate, 0.5f}, {22050, 1}, {22050, 2}, {48000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceRate << " Hz at rate " << c.rate);
    TSound* tone = MakeTone(441, 0.4, 0.5, 0, c.sourceRate);
    TChannel ch = PlaySoundOn(tone);
    ChannelRate(ch, c.rate);
    const std::vector<float> left = Side(Run(1000), 0);
    const double seconds = static_cast<double>(SoundingSpan(left)) / kRate;
    EXPECT_NEAR(seconds, 0.4 / c.rate, 0.004 / c.rate);
    std::size_t first = 0;
    while (std::fabs(left[first]) <= 0.01f) ++first;
    const std::vector<float> sounding(left.begin() + static_cast<std::ptrdiff_t>(first),
                                      left.begin() + static_cast<std::ptrdiff_t>(first + SoundingSpan(left)));
    const double crossingsPerSecond = ZeroCrossings(sounding) / seconds;
    EXPECT_NEAR(crossingsPerSecond, 2 * 441 * c.rate, 0.02 * 2 * 441 * c.rate);
    EXPECT_NEAR(Peak(sounding), 0.5f, 0.01f);  // interpolation keeps the level
  }
}

TEST_F(MixerTest, ChangesApplyWhilePlaying) {
  TSound* tone = MakeTone(441, 1.0, 0.5);
  TChannel ch = PlaySoundOn(tone);
  const std::vector<float> before = Run(100);
  EXPECT_NEAR(Peak(Side(before, 0)), 0.5f, 0.002f);
  ChannelPan(ch, 1);
  ChannelRate(ch, 2);
  ChannelVolume(ch, 0.5f);
  // The first buffer after the change glides to the new gains.
  const std::vector<float> after = Run(200);
  const std::vector<float> settled(after.begin() + 2 * 1024, after.end());
  EXPECT_LT(Peak(Side(settled, 0)), 1e-6f);
  EXPECT_NEAR(Peak(Side(settled, 1)), 0.25f, 0.002f);
  const double seconds = static_cast<double>(settled.size() / 2) / kRate;
  EXPECT_NEAR(ZeroCrossings(Side(settled, 1)) / seconds, 4 * 441, 0.03 * 4 * 441);
}

TEST_F(MixerTest, LoopingSoundRepeatsUntilStopped) {
  TSound* loop = MakeTone(441, 0.1, 0.5, SOUND_LOOP);
  TChannel ch = PlaySoundOn(loop);
  const std::vector<float> left = Side(Run(500), 0);
  ASSERT_EQ(left.size(), 500u * kRate / 1000);
  for (std::size_t at = 0; at + 441 <= left.size(); at += 441) {
    const std::vector<float> window(left.begin() + static_cast<std::ptrdiff_t>(at),
                                    left.begin() + static_cast<std::ptrdiff_t>(at + 441));
    ASSERT_GT(Rms(window), 0.3) << "gap at frame " << at;
  }
  EXPECT_EQ(ChannelIsPlaying(ch), 1);

  ChannelStop(ch);
  EXPECT_EQ(ChannelIsPlaying(ch), 0);
  const std::vector<float> after = Run(200);
  const std::vector<float> tail(after.begin() + 2 * 1024, after.end());
  EXPECT_EQ(Peak(tail), 0.0f);
}

TEST_F(MixerTest, ChannelIsPlayingTurnsZeroAtTheEndAndStaleHandlesAreHarmless) {
  TSound* blip = MakeTone(441, 0.1, 0.5);
  TSound* loop = MakeTone(882, 0.1, 0.5, SOUND_LOOP);
  const TChannel old = PlaySoundOn(blip);
  EXPECT_EQ(ChannelIsPlaying(old), 1);
  Run(50);
  EXPECT_EQ(ChannelIsPlaying(old), 1);
  Run(100);
  EXPECT_EQ(ChannelIsPlaying(old), 0);

  // Cycle until a new voice takes the old one's slot.
  TChannel reuse;
  for (int i = 0; i < 1000 && reuse.slot != old.slot; ++i) {
    reuse = PlaySoundOn(loop);
    if (reuse.slot != old.slot) ChannelStop(reuse);
  }
  ASSERT_EQ(reuse.slot, old.slot);
  Run(50);
  ChannelStop(old);
  ChannelVolume(old, 0);
  ChannelPan(old, 1);
  EXPECT_EQ(ChannelIsPlaying(old), 0);
  EXPECT_EQ(ChannelIsPlaying(reuse), 1);
  const std::vector<float> out = Run(100);
  EXPECT_NEAR(Peak(Side(out, 0)), 0.5f, 0.002f);
  EXPECT_EQ(ChannelIsPlaying(TChannel{}), 0);
}

TEST_F(MixerTest, FortySimultaneousVoicesAllSound) {
  std::vector<double> freqs;
  std::vector<TChannel> channels;
  for (int k = 0; k < 40; ++k) {
    freqs.push_back(300 + 50 * k);
    channels.push_back(PlaySoundOn(MakeTone(freqs.back(), 1.0, 0.015)));
  }
  const std::vector<float> left = Side(Run(600), 0, 2048, 2048 + kRate / 2);
  for (int k = 0; k < 40; ++k) {
    EXPECT_EQ(ChannelIsPlaying(channels[static_cast<std::size_t>(k)]), 1) << k;
    EXPECT_NEAR(ToneAmplitude(left, freqs[static_cast<std::size_t>(k)], kRate), 0.015, 0.002) << freqs[k] << " Hz";
  }
  EXPECT_LT(ToneAmplitude(left, 325, kRate), 0.002);  // between two voices: nothing
}

TEST_F(MixerTest, FullVoicePoolRefusesNewSoundsWithoutCuttingAny) {
  TSound* loop = MakeTone(441, 0.1, 0.5, SOUND_LOOP);
  std::vector<TChannel> held;
  for (;;) {
    TChannel ch = PlaySoundOn(loop);
    if (!ch.Valid()) break;
    ChannelVolume(ch, 0.001f);
    held.push_back(ch);
    ASSERT_LT(held.size(), 10000u);
  }
  EXPECT_GE(held.size(), 64u);
  Run(50);
  for (TChannel ch : held) ASSERT_EQ(ChannelIsPlaying(ch), 1);
  ChannelStop(held.front());
  EXPECT_TRUE(PlaySoundOn(loop).Valid());
}

TEST_F(MixerTest, DroppedChannelsAreReclaimedOverALongSession) {
  TSound* blip = MakeTone(441, 0.01, 0.5);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(PlaySoundOn(blip).Valid()) << "play " << i;
    if (i % 10 == 9) Run(20);
  }
}

TEST_F(MixerTest, LoudMixIsLimitedNotClipped) {
  TSound* tone = MakeTone(441, 0.2, 0.9);
  for (int i = 0; i < 10; ++i) PlaySoundOn(tone);
  const std::vector<float> out = Run(100);
  EXPECT_LE(Peak(out), 1.0f);
  EXPECT_GT(Peak(out), 0.99f);
  // Quiet passages of the same mix stay linear: the rise of the wave from 0.
  EXPECT_NEAR(out[2], 10 * 0.9f * std::sin(2 * kPi * 441 / kRate), 0.002f);
}

TEST_F(MixerTest, FreeingAPlayingSoundStopsItsChannels) {
  TSound* loop = MakeTone(441, 0.1, 0.5, SOUND_LOOP);
  sounds_.pop_back();  // freed here, not by the fixture
  TChannel a = PlaySoundOn(loop);
  TChannel b = PlaySoundOn(loop);
  Run(30);
  FreeSound(loop);
  EXPECT_EQ(ChannelIsPlaying(a), 0);
  EXPECT_EQ(ChannelIsPlaying(b), 0);
  ChannelVolume(a, 1);
  TChannel c = PlaySoundOn(MakeTone(882, 0.5, 0.25));
  const std::vector<float> out = Run(100);
  EXPECT_NEAR(Peak(Side(out, 0)), 0.25f, 0.002f);
  EXPECT_NEAR(ToneAmplitude(Side(out, 0), 441, kRate), 0, 0.01);
  EXPECT_EQ(ChannelIsPlaying(c), 1);
}

TEST_F(MixerTest, CommandsPostedFasterThanTheMixerPullsKeepTheirOrder) {
  TSound* tone = MakeTone(441, 1.0, 0.5, SOUND_LOOP);
  TChannel ch = PlaySoundOn(tone);
  // Far more commands than the ring holds between two buffers.
  for (int i = 0; i < 20000; ++i) {
    ChannelVolume(ch, (i % 7) / 7.0f);
    ChannelPan(ch, (i % 3) - 1.0f);
  }
  ChannelVolume(ch, 0.5f);
  ChannelPan(ch, -0.5f);
  for (int i = 0; i < 10 && ChannelIsPlaying(ch); ++i) Run(30);
  const std::vector<float> out = Run(100);
  const std::vector<float> settled(out.begin() + 2 * 1024, out.end());
  EXPECT_NEAR(Peak(Side(settled, 0)), 0.25f, 0.002f);
  EXPECT_NEAR(Peak(Side(settled, 1)), 0.125f, 0.002f);
}

}  // namespace
