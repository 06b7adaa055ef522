// Reading a sound trace: which sounds were started, and at what rate.
#pragma once

#include <vector>

#include "engine/sound.h"

struct SoundStart {
  const TSound* sound = nullptr;
  float rate = 0;  // the last rate given to its channel; 0 when none was
};

// Every start in the trace, in order, with the rate its channel was given.
inline std::vector<SoundStart> SoundStarts(const std::vector<SoundEvent>& trace) {
  std::vector<SoundStart> starts;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].kind != SoundEvent::Kind::Start) continue;
    SoundStart s{trace[i].sound, 0};
    for (std::size_t j = i + 1; j < trace.size(); ++j) {
      const SoundEvent& e = trace[j];
      if (e.kind == SoundEvent::Kind::Start && e.channel.slot == trace[i].channel.slot) break;  // the channel was reused
      if (e.kind == SoundEvent::Kind::Rate && e.channel.slot == trace[i].channel.slot &&
          e.channel.generation == trace[i].channel.generation) {
        s.rate = e.value;
      }
    }
    starts.push_back(s);
  }
  return starts;
}

// The rates of every start of one sound, in order.
inline std::vector<float> RatesOf(const std::vector<SoundEvent>& trace, const TSound* sound) {
  std::vector<float> rates;
  for (const SoundStart& s : SoundStarts(trace)) {
    if (s.sound == sound) rates.push_back(s.rate);
  }
  return rates;
}
