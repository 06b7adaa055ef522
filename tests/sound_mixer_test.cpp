// Sonmix on the VirtualPlatform: the captured output is exactly what was mixed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/embedded.h"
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

// Sonmix pulled from a thread of its own, as a real audio output pulls it, so
// that the game's calls and the mixer's pulls truly interleave; the clock is
// the test's, so how long the game took between its calls is the test's call.
class AudioThreadPlatform : public VirtualPlatform {
 public:
  ~AudioThreadPlatform() override { StopPulling(); }

  std::uint32_t Millis() override { return clock_.load(); }
  std::uint32_t AudioMillis() override { return clock_.load(); }
  void Tick(std::uint32_t ms) { clock_ += ms; }

  bool OpenAudio(int, int bufferFrames, AudioPullFn pull, void* user) override {
    pull_ = pull;
    user_ = user;
    frames_ = bufferFrames;
    return true;
  }
  void CloseAudio() override {
    StopPulling();
    pull_ = nullptr;
  }

  // Pulls buffers on another thread, waits for it, and returns them.
  std::vector<float> PullElsewhere(int buffers) {
    std::vector<float> out(static_cast<std::size_t>(buffers) * frames_ * 2);
    std::thread([&] {
      for (int i = 0; i < buffers; ++i) pull_(user_, out.data() + static_cast<std::ptrdiff_t>(i) * frames_ * 2, frames_);
    }).join();
    return out;
  }

  // Pulls back to back on an audio thread until StopPulling, and keeps what it
  // heard as bursts: runs of buffers that are not silent.
  void StartPulling() {
    puller_ = std::jthread([this](std::stop_token stop) {
      std::vector<float> buffer(static_cast<std::size_t>(frames_) * 2);
      bool inBurst = false;
      while (!stop.stop_requested()) {
        pull_(user_, buffer.data(), frames_);
        const bool silent = Peak(buffer) == 0.0f;
        if (!silent && !inBurst) bursts_.emplace_back();
        if (!silent) bursts_.back().insert(bursts_.back().end(), buffer.begin(), buffer.end());
        inBurst = !silent;
        pulls_.fetch_add(1);
        std::this_thread::yield();
      }
    });
  }
  std::vector<std::vector<float>> StopPulling() {
    if (puller_.joinable()) {
      puller_.request_stop();
      puller_.join();
    }
    return std::move(bursts_);
  }
  // Waits until the audio thread has pulled n more buffers.
  void AwaitPulls(int n) {
    const int until = pulls_.load() + n;
    while (pulls_.load() < until) std::this_thread::yield();
  }

 private:
  std::atomic<std::uint32_t> clock_{1000};
  AudioPullFn pull_ = nullptr;
  void* user_ = nullptr;
  int frames_ = 0;
  std::jthread puller_;
  std::atomic<int> pulls_{0};
  std::vector<std::vector<float>> bursts_;  // the audio thread's until joined
};

// Settings the game gives a channel right after starting it. A level sound
// (every sample the same) makes any other gain, or a glide, show at once.
struct StartSettings {
  const char* what;
  int channels;  // the level sound: mono 0.5, or stereo 0.5 left and 0.25 right
  bool set;      // false: the game sets nothing
  float rate, pan, volume;
};

constexpr int kLevelFrames = 1500;

TSound* LevelSound(int channels) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(kLevelFrames) * channels, 16384);
  if (channels == 2)
    for (std::size_t i = 1; i < pcm.size(); i += 2) pcm[i] = 8192;
  return SoundFromSamples(pcm.data(), kLevelFrames, channels, kRate, 0);
}

// Checks that stereo, from its first frame, is the level sound played whole at
// the settings: each side at its level times its balance-law gain until the
// sound is nearly over, then silence once it has run for kLevelFrames / rate.
void ExpectLevelSoundFromFirstFrame(const std::vector<float>& stereo, const StartSettings& s) {
  const float level[2] = {0.5f, s.channels == 2 ? 0.25f : 0.5f};
  const float gain[2] = {s.volume * (1 - std::max(s.pan, 0.0f)), s.volume * (1 + std::min(s.pan, 0.0f))};
  const auto steady = static_cast<std::size_t>((kLevelFrames - 1) / s.rate);
  const auto over = static_cast<std::size_t>(std::ceil(kLevelFrames / s.rate));
  ASSERT_GE(stereo.size(), 2 * over);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side == 0 ? "left" : "right");
    const std::vector<float> x = Side(stereo, side);
    for (std::size_t i = 0; i < steady; ++i)
      ASSERT_NEAR(x[i], level[side] * gain[side], 1e-6f) << "frame " << i;
    for (std::size_t i = over; i < x.size(); ++i) ASSERT_EQ(x[i], 0.0f) << "frame " << i;
  }
}

const StartSettings kStartSettings[] = {
    {"full right, half volume, half speed", 1, true, 0.5f, 1, 0.5f},
    {"full left, double speed", 1, true, 2, -1, 1},
    {"part right, quiet, slower", 1, true, 0.75f, 0.5f, 0.25f},
    {"part left, louder, faster", 1, true, 1.25f, -0.25f, 0.8f},
    {"stereo, full right, half speed", 2, true, 0.5f, 1, 0.6f},
    {"nothing set", 1, false, 1, 0, 1},
};

class MixerThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&platform_);
    ASSERT_EQ(SelectAudioDriver("Sonmix"), 1);
    sounds_[0] = LevelSound(1);
    sounds_[1] = LevelSound(2);
  }
  void TearDown() override {
    for (TSound* s : sounds_) FreeSound(s);
    CloseAudioDriver();
    SetPlatform(nullptr);
  }

  AudioThreadPlatform platform_;
  TSound* sounds_[2] = {};
};

// The audio thread mixes a buffer after the start and after each setting: the
// voice must wait for the settings instead of sounding at its defaults and
// then gliding to them. Once the game has moved on (a frame later) it sounds,
// settings or none.
TEST_F(MixerThreadTest, SettingsGivenRightAfterAStartHoldFromItsFirstSample) {
  for (const StartSettings& s : kStartSettings) {
    SCOPED_TRACE(s.what);
    std::vector<float> heard;
    auto pull = [&] {
      const std::vector<float> buffer = platform_.PullElsewhere(1);
      heard.insert(heard.end(), buffer.begin(), buffer.end());
    };
    TChannel ch = PlaySoundOn(sounds_[s.channels - 1]);
    pull();
    EXPECT_EQ(ChannelIsPlaying(ch), 1);
    if (s.set) {
      ChannelRate(ch, s.rate);
      pull();
      ChannelPan(ch, s.pan);
      pull();
      ChannelVolume(ch, s.volume);
      pull();
    }
    platform_.Tick(20);
    while (ChannelIsPlaying(ch) != 0) {
      pull();
      ASSERT_LT(heard.size(), 2u * kRate) << "still playing after a second";
    }
    pull();
    std::size_t first = 0;
    while (first < heard.size() && heard[first] == 0.0f) ++first;
    first -= first % 2;
    ExpectLevelSoundFromFirstFrame({heard.begin() + static_cast<std::ptrdiff_t>(first), heard.end()}, s);
  }
}

// The same with the audio thread pulling freely, the game's calls either
// racing it or letting it pull once or twice between each two: every one of
// many starts is heard at its settings from its first sample.
TEST_F(MixerThreadTest, EveryStartIsHeardAtItsSettingsWhileTheMixerRuns) {
  constexpr int kStarts = 300;
  platform_.StartPulling();
  for (int i = 0; i < kStarts; ++i) {
    const StartSettings& s = kStartSettings[static_cast<std::size_t>(i) % std::size(kStartSettings)];
    const int pullsBetweenCalls = i / static_cast<int>(std::size(kStartSettings)) % 3;
    TChannel ch = PlaySoundOn(sounds_[s.channels - 1]);
    if (s.set) {
      platform_.AwaitPulls(pullsBetweenCalls);
      ChannelRate(ch, s.rate);
      platform_.AwaitPulls(pullsBetweenCalls);
      ChannelPan(ch, s.pan);
      platform_.AwaitPulls(pullsBetweenCalls);
      ChannelVolume(ch, s.volume);
    }
    platform_.Tick(20);
    for (int pulls = 0; ChannelIsPlaying(ch) != 0; ++pulls) {
      ASSERT_LT(pulls, 100) << "start " << i << " still playing";
      platform_.AwaitPulls(1);
    }
    platform_.AwaitPulls(2);  // a silent buffer between one start and the next
  }
  const std::vector<std::vector<float>> bursts = platform_.StopPulling();
  ASSERT_EQ(bursts.size(), static_cast<std::size_t>(kStarts));
  for (int i = 0; i < kStarts; ++i) {
    const StartSettings& s = kStartSettings[static_cast<std::size_t>(i) % std::size(kStartSettings)];
    SCOPED_TRACE(testing::Message() << "start " << i << ": " << s.what);
    ExpectLevelSoundFromFirstFrame(bursts[static_cast<std::size_t>(i)], s);
    if (HasFatalFailure()) return;
  }
}

// A streamed sound (decoded piece by piece as it plays) sounds exactly as the
// same file decoded whole: mono and stereo, at its own rate and another, at
// playback rates that step across pieces unevenly, looping (back through the
// start of the stream several times) and not.
TEST_F(MixerTest, StreamedSoundsSoundExactlyAsDecodedOnes) {
  struct Case {
    const char* name;
    int channels, rate, frames, flags;
    float playbackRate;
  };
  const Case cases[] = {
      {"stream_mono.ogg", 1, 44100, 13230, 0, 1},
      {"stream_mono_loop.ogg", 1, 44100, 5000, SOUND_LOOP, 1},
      {"stream_stereo_loop.ogg", 2, 22050, 3001, SOUND_LOOP, 2.37f},
      {"stream_stereo_slow.ogg", 2, 44100, 9000, SOUND_LOOP, 0.61f},
      {"stream_mono_fast.ogg", 1, 44100, 20000, 0, 7.9f},
  };
  static std::vector<std::vector<std::uint8_t>> files;  // registered bytes must outlive the test
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> pcm;
    const std::vector<std::int16_t> a = Tone(441, c.frames, c.rate, 0.5), b = Tone(1234, c.frames, c.rate, 0.4);
    for (int i = 0; i < c.frames; ++i) {
      pcm.push_back(a[i] / 32768.0f + (c.channels == 1 ? b[i] / 65536.0f : 0.0f));
      if (c.channels == 2) pcm.push_back(b[i] / 32768.0f);
    }
    files.push_back(EncodeOggVorbis(pcm, c.channels, c.rate));
    if (files.back().empty()) GTEST_SKIP() << "libvorbisenc.so.2 is not installed: no Ogg fixtures";
    const std::string name = std::string("sound\\") + c.name;
    RegisterEmbeddedFile(name, files.back().data(), files.back().size());
    TSound* decoded = LoadSoundFile("incbin::" + name, c.flags);
    TSound* streamed = LoadSoundFile("incbin::" + name, c.flags | SOUND_STREAM);
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(streamed, nullptr);
    sounds_.push_back(decoded);
    sounds_.push_back(streamed);
    EXPECT_TRUE(streamed->samples.empty());
    EXPECT_EQ(streamed->frames, decoded->frames);
    // A voice starts with the next buffer mixed, at the end of what was captured.
    auto play = [&](TSound* sound) {
      const std::size_t start = platform_.CapturedAudio().size();
      const TChannel ch = PlaySoundOn(sound);
      ChannelRate(ch, c.playbackRate);
      Run(1200);
      ChannelStop(ch);
      Run(100);
      const std::vector<float>& all = platform_.CapturedAudio();
      return std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(start),
                                all.begin() + static_cast<std::ptrdiff_t>(start + 2 * 44100));
    };
    const std::vector<float> whole = play(decoded);
    EXPECT_GT(Peak(Side(whole, 0)), 0.3f);
    EXPECT_EQ(play(streamed), whole);
  }
}

}  // namespace
