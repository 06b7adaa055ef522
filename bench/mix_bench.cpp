// Sonmix cost: voices at mixed rates mixed into 44.1 kHz stereo, pulled in the
// mixer's own 1024-frame buffers through the headless platform.
//
// cpu_share_pct is the share of one core that real-time output of the same mix
// would take: CPU time spent per second of audio produced, in percent.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/platform/virtual_platform.h"
#include "engine/sound.h"

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TSound* MakeTone(double hz, int frames, int rate, int channels) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(6000 * std::sin(2 * 3.14159265358979 * hz * i / rate));
    for (int c = 0; c < channels; ++c) pcm[static_cast<std::size_t>(i) * channels + c] = v;
  }
  return SoundFromSamples(pcm.data(), frames, channels, rate, SOUND_LOOP);
}

void MixVoices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  VirtualPlatform platform;
  SetPlatform(&platform);
  if (SelectAudioDriver("Sonmix") != 1) {
    state.SkipWithError("Sonmix did not start");
    return;
  }
  // Effects at 22.05 and 44.1 kHz, a few stereo, at the rates the game uses.
  std::vector<TSound*> sounds = {MakeTone(440, 22050, 22050, 1), MakeTone(330, 44100, 44100, 1),
                                 MakeTone(550, 44100, 44100, 2), MakeTone(220, 48000, 48000, 1)};
  const float rates[] = {1.0f, 0.5f, 2.0f, 0.25f, 1.2f, 2.5f, 0.3f, 5.0f, 0.75f};
  for (int i = 0; i < voices; ++i) {
    TChannel ch = PlaySoundOn(sounds[static_cast<std::size_t>(i) % sounds.size()]);
    ChannelRate(ch, rates[static_cast<std::size_t>(i) % std::size(rates)]);
    ChannelPan(ch, static_cast<float>(i % 5) * 0.5f - 1.0f);
    ChannelVolume(ch, 0.1f);
  }
  constexpr int kMsPerIteration = 1000;
  const double cpuStart = ThreadCpuSeconds();
  for (auto _ : state) platform.Advance(kMsPerIteration);
  const double cpuSeconds = ThreadCpuSeconds() - cpuStart;

  const double audioSeconds = static_cast<double>(state.iterations()) * kMsPerIteration / 1000.0;
  state.counters["cpu_share_pct"] = 100.0 * cpuSeconds / audioSeconds;
  for (TSound* s : sounds) FreeSound(s);
  CloseAudioDriver();
  SetPlatform(nullptr);
}
BENCHMARK(MixVoices)->Arg(32)->Arg(8)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
