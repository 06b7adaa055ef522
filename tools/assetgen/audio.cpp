// Sound effects by synthesis, two tunes from note data through a small sequencer,
// and the Ogg Vorbis writer. Everything is mono or stereo float at 44.1 kHz.
#include <vorbis/vorbisenc.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "assets.h"

namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = 2 * kPi;

float NoteHz(float midi) { return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f); }

// Band-limited-enough oscillators for these short, mostly low-pitched voices.
// Saw and pulse with polynomial smoothing of their jumps (dt = cycles per
// sample), which keeps high notes from folding back as harsh aliases.
float PolyBlep(float t, float dt) {
  if (dt <= 0) return 0;
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}
float Saw(float phase, float dt) {
  float t = phase - std::floor(phase);
  return 2.0f * t - 1.0f - PolyBlep(t, dt);
}
float Pulse(float phase, float duty, float dt) {
  float t = phase - std::floor(phase);
  float v = t < duty ? 1.0f : -1.0f;
  float u = t - duty;
  u -= std::floor(u);
  return v + PolyBlep(t, dt) - PolyBlep(u, dt);
}
float Tri(float phase) {
  float f = phase - std::floor(phase);
  return f < 0.5f ? 4 * f - 1 : 3 - 4 * f;
}

struct OnePole {
  float y = 0;
  float Low(float x, float cutoffHz) {
    float a = 1.0f - std::exp(-kTwoPi * cutoffHz / kRate);
    y += a * (x - y);
    return y;
  }
};

// The peak of every effect. All share it (the alarm, a square wave, sits a
// little under it and the explosion a little over), so their levels against
// each other are the ones the game's own volumes were set for. The value
// leaves room for a busy moment's many effects over the music before the
// mixer's limiter has to act.
constexpr float kEffectPeak = 0.22f;

// Fades the ends so a sound never starts or stops with a jump, then scales it to
// the given peak.
void Finish(std::vector<float>& s, float peak, float fadeMs = 3.0f) {
  const int fade = static_cast<int>(fadeMs * kRate / 1000);
  for (int i = 0; i < fade && i < static_cast<int>(s.size()); ++i) {
    float g = static_cast<float>(i) / fade;
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : s) v *= peak / m;
}

std::vector<float> Buffer(float seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * kRate)); }

// ---------------------------------------------------------------- effects

Sound ShotOne() {
  auto s = Buffer(0.22f);
  float ph = 0, ph2 = 0;
  Rng rng(1);
  OnePole lp;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    float f = 300 + 1900 * std::exp(-t * 28);
    ph += f / kRate;
    ph2 += f * 1.5f / kRate;
    float env = std::exp(-t * 16);
    float v = 0.6f * Pulse(ph, 0.35f, f / kRate) + 0.3f * Saw(ph2, 1.5f * f / kRate) + 0.3f * rng.Range(-1, 1) * std::exp(-t * 80);
    s[i] = lp.Low(v, 6000) * env;
  }
  Finish(s, kEffectPeak);
  return {"snd_shot1.ogg", 1, s};
}

Sound ShotTwo() {
  auto s = Buffer(0.4f);
  float ph = 0, mod = 0;
  OnePole lp;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    float f = 110 + 800 * std::exp(-t * 14);
    mod += f * 2.01f / kRate;
    const float inc = (f + 300 * std::sin(kTwoPi * mod) * std::exp(-t * 6)) / kRate;
    ph += inc;
    float env = std::min(1.0f, t * 400) * std::exp(-t * 8);
    s[i] = lp.Low(0.7f * Saw(ph, inc) + 0.5f * std::sin(kTwoPi * ph * 0.5f), 3500) * env;
  }
  Finish(s, kEffectPeak);
  return {"snd_shot2.ogg", 1, s};
}

Sound Alarm() {
  auto s = Buffer(0.5f);
  float ph = 0;
  OnePole lp;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    float f = (static_cast<int>(t * 16) % 2 == 0) ? 988 : 740;
    ph += f / kRate;
    float env = Smooth(0, 0.01f, t) * (1 - Smooth(0.38f, 0.5f, t));
    s[i] = lp.Low(Pulse(ph, 0.5f, f / kRate) * 0.6f + Tri(ph * 2) * 0.3f, 5000) * env;
  }
  Finish(s, 0.75f * kEffectPeak);  // a square wave is loud already
  return {"snd_alarm.ogg", 1, s};
}

Sound Explode() {
  auto s = Buffer(1.4f);
  Rng rng(3);
  OnePole lp, lp2;
  float ph = 0, brown = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    float n = rng.Range(-1, 1);
    brown = std::clamp(brown + n * 0.08f, -1.0f, 1.0f);
    float cutoff = 200 + 5000 * std::exp(-t * 5);
    float body = lp.Low(n, cutoff) * 1.6f + brown * 0.6f;
    ph += (40 + 90 * std::exp(-t * 10)) / kRate;
    float thump = std::sin(kTwoPi * ph) * std::exp(-t * 5);
    float env = std::min(1.0f, t * 300) * std::exp(-t * 3.2f);
    s[i] = lp2.Low(body * env + thump * 0.9f, 9000);
  }
  Finish(s, 1.0625f * kEffectPeak, 8);
  return {"snd_explode.ogg", 1, s};
}

Sound WallHit() {
  auto s = Buffer(0.18f);
  Rng rng(4);
  float ph = 0;
  OnePole lp;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    ph += (90 + 160 * std::exp(-t * 40)) / kRate;
    float v = std::sin(kTwoPi * ph) * std::exp(-t * 22) + lp.Low(rng.Range(-1, 1), 2500) * std::exp(-t * 60) * 0.8f;
    s[i] = v;
  }
  Finish(s, kEffectPeak);
  return {"snd_wallhit.ogg", 1, s};
}

// A short voice for chimes and jingles: two square-ish partials with a bell decay.
void Chime(std::vector<float>& s, float start, float midi, float len, float gain, float decay = 7) {
  const float f = NoteHz(midi);
  std::size_t i0 = static_cast<std::size_t>(start * kRate), n = static_cast<std::size_t>(len * kRate);
  float ph = 0;
  for (std::size_t i = 0; i < n && i0 + i < s.size(); ++i) {
    float t = i / float(kRate);
    ph += f / kRate;
    float env = std::min(1.0f, t * 500) * std::exp(-t * decay) * (1 - Smooth(len - 0.02f, len, t));
    s[i0 + i] += gain * env * (0.55f * Pulse(ph, 0.25f, f / kRate) + 0.45f * std::sin(kTwoPi * ph * 2));
  }
}

Sound Coin() {
  auto s = Buffer(0.45f);
  Chime(s, 0.0f, 83, 0.08f, 0.8f);   // B5
  Chime(s, 0.07f, 88, 0.38f, 0.8f);  // E6
  Finish(s, kEffectPeak);
  return {"snd_coin.ogg", 1, s};
}

Sound GunLoad() {
  auto s = Buffer(0.45f);
  Rng rng(6);
  OnePole hp;
  auto click = [&](float at, float len, float tone, float gain) {
    float ph = 0;
    for (std::size_t i = static_cast<std::size_t>(at * kRate); i < s.size(); ++i) {
      float t = i / float(kRate) - at;
      if (t > len) break;
      ph += tone / kRate;
      float n = rng.Range(-1, 1);
      float bright = n - hp.Low(n, 1500);
      s[i] += gain * std::exp(-t / len * 5) * (0.7f * bright + 0.5f * std::sin(kTwoPi * ph));
    }
  };
  click(0.0f, 0.05f, 1800, 0.9f);
  click(0.12f, 0.09f, 420, 1.0f);
  click(0.16f, 0.05f, 2600, 0.5f);
  // A rising charge hum under the second click.
  float ph = 0;
  for (std::size_t i = static_cast<std::size_t>(0.12f * kRate); i < s.size(); ++i) {
    float t = i / float(kRate) - 0.12f;
    ph += (200 + 900 * t) / kRate;
    s[i] += 0.25f * Tri(ph) * std::exp(-t * 8);
  }
  Finish(s, kEffectPeak);
  return {"snd_gunload.ogg", 1, s};
}

Sound PowerUp() {
  auto s = Buffer(0.7f);
  const float notes[] = {72, 76, 79, 84, 88};
  for (int k = 0; k < 5; ++k) Chime(s, k * 0.06f, notes[k], 0.7f - k * 0.06f, 0.45f, 5);
  // A rising sweep glues the steps together.
  float ph = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    ph += (400 + 1600 * t) / kRate;
    s[i] += 0.18f * Tri(ph) * std::sin(kPi * std::min(1.0f, t / 0.7f)) * (0.6f + 0.4f * std::sin(kTwoPi * 18 * t));
  }
  Finish(s, kEffectPeak);
  return {"snd_powerup.ogg", 1, s};
}

Sound Teleport() {
  auto s = Buffer(0.9f);
  Rng rng(9);
  float ph = 0, ph2 = 0;
  OnePole lp1, lp2;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    float shape = std::sin(kPi * t / 0.9f);
    float centre = 300 + 3200 * shape;
    float n = rng.Range(-1, 1);
    float band = lp1.Low(n, centre) - lp2.Low(n, centre * 0.5f);  // a moving band of noise
    ph += (200 + 1200 * shape) / kRate;
    ph2 += (203 + 1210 * shape) / kRate;
    s[i] = (1.4f * band + 0.25f * (std::sin(kTwoPi * ph) + std::sin(kTwoPi * ph2)) * (0.5f + 0.5f * std::sin(kTwoPi * 11 * t))) * shape;
  }
  Finish(s, kEffectPeak);
  return {"snd_teleport.ogg", 1, s};
}

Sound Click() {
  auto s = Buffer(0.04f);
  float ph = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    ph += 2200.0f / kRate;
    s[i] = std::sin(kTwoPi * ph) * std::exp(-t * 160) + 0.4f * std::sin(kTwoPi * ph * 0.5f) * std::exp(-t * 90);
  }
  Finish(s, kEffectPeak, 1);
  return {"snd_click.ogg", 1, s};
}

Sound OneUp() {
  auto s = Buffer(1.0f);
  const std::pair<float, float> notes[] = {{0, 79}, {0.09f, 83}, {0.18f, 86}, {0.27f, 91}, {0.42f, 86}, {0.51f, 91}};
  for (auto [at, midi] : notes) Chime(s, at, midi, 1.0f - at, 0.5f, at > 0.4f ? 3.5f : 9);
  Finish(s, kEffectPeak);
  return {"snd_1up.ogg", 1, s};
}

Sound Die() {
  auto s = Buffer(1.5f);
  float ph = 0;
  Rng rng(12);
  OnePole lp;
  for (std::size_t i = 0; i < s.size(); ++i) {
    float t = i / float(kRate);
    float f = 700 * std::exp(-t * 1.6f) * (1 + 0.06f * std::sin(kTwoPi * 7 * t)) + 50;
    ph += f / kRate;
    float env = std::min(1.0f, t * 200) * (1 - Smooth(1.1f, 1.5f, t));
    s[i] = lp.Low(0.6f * Pulse(ph, 0.4f, f / kRate) + 0.4f * Saw(ph * 1.005f, 1.005f * f / kRate) + 0.15f * rng.Range(-1, 1),
                  2500 + 2000 * std::exp(-t * 2)) *
           env;
  }
  Finish(s, kEffectPeak);
  return {"snd_die.ogg", 1, s};
}

// ---------------------------------------------------------------- music

// A loop of music in stereo. Every voice writes modulo the loop length, so the
// tails of notes at the end ring on at the start and the loop has no seam.
// Voices sit at their own place in the field (equal-power pan); the bass and
// the kick stay in the middle.
struct Track {
  float bpm;
  std::size_t length;  // frames
  std::vector<float> left, right;
  Rng rng{77};

  Track(float bpm_, int beats) : bpm(bpm_) {
    length = static_cast<std::size_t>(std::llround(beats * 60.0 / bpm * kRate));
    left.assign(length, 0);
    right.assign(length, 0);
  }
  float Beat() const { return 60.0f / bpm; }
  void Add(std::size_t i, float v, float pan) {  // pan -1 left .. 1 right
    i %= length;
    left[i] += v * std::sqrt(0.5f * (1 - pan));
    right[i] += v * std::sqrt(0.5f * (1 + pan));
  }
  void AddStereo(std::size_t i, float l, float r) {
    i %= length;
    left[i] += l;
    right[i] += r;
  }
  std::size_t At(float beat) const { return static_cast<std::size_t>(beat * Beat() * kRate); }
};

enum class Voice { Lead, Pad, Bass, Arp, Bell };

void PlayNote(Track& tr, Voice v, float beat, float beats, float midi, float gain, float pan) {
  const float f = NoteHz(midi);
  const float dur = beats * tr.Beat();
  const float release = v == Voice::Pad ? 0.6f : v == Voice::Bass ? 0.05f : v == Voice::Bell ? 0.8f : 0.12f;
  const std::size_t n = static_cast<std::size_t>((dur + release) * kRate);
  const std::size_t start = tr.At(beat);
  float ph[6];
  for (float& p : ph) p = tr.rng.Uniform();
  OnePole lp, lp2, rp, rp2;
  for (std::size_t i = 0; i < n; ++i) {
    float t = i / float(kRate);
    float gate = t < dur ? 1.0f : std::exp(-(t - dur) / (release * 0.3f));
    float s = 0;
    switch (v) {
      case Voice::Lead: {
        float vib = 1 + 0.004f * std::sin(kTwoPi * 5.5f * t) * Smooth(0.12f, 0.35f, t);
        ph[0] += f * vib / kRate;
        ph[1] += f * vib * 1.004f / kRate;
        float env = Smooth(0, 0.01f, t) * (0.75f + 0.25f * std::exp(-t * 6)) * gate;
        s = lp.Low(0.5f * Pulse(ph[0], 0.3f, f * vib / kRate) + 0.4f * Saw(ph[1], f * vib * 1.004f / kRate),
                   2800 + 2500 * std::exp(-t * 8)) *
            env;
        break;
      }
      case Voice::Pad: {
        // Each side has its own three detuned saws, so the two differ in phase
        // all the time and the chord fills the width of the field.
        static constexpr float det[6] = {0.994f, 1.0f, 1.004f, 0.997f, 1.002f, 1.007f};
        float side[2] = {0, 0};
        for (int k = 0; k < 6; ++k) {
          ph[k] += f * det[k] / kRate;
          side[k / 3] += Saw(ph[k], f * det[k] / kRate) / 3;
        }
        float env = Smooth(0, 0.25f, t) * gate;
        const float l = lp2.Low(lp.Low(side[0], 1400), 1400) * env * gain;
        const float r = rp2.Low(rp.Low(side[1], 1400), 1400) * env * gain;
        // pan leans the pair to one side without folding it to mono.
        tr.AddStereo(start + i, l * std::min(1.0f, 1 - pan), r * std::min(1.0f, 1 + pan));
        continue;
      }
      case Voice::Bass: {
        ph[0] += f / kRate;
        float env = Smooth(0, 0.004f, t) * gate;
        float cut = 300 + 1500 * std::exp(-t * 14);
        s = lp2.Low(lp.Low(0.7f * Saw(ph[0], f / kRate) + 0.6f * Pulse(ph[0] * 0.5f, 0.5f, 0.5f * f / kRate), cut), cut * 1.5f) * env;
        break;
      }
      case Voice::Arp: {
        ph[0] += f / kRate;
        float env = Smooth(0, 0.003f, t) * std::exp(-t * 14) * gate;
        s = lp.Low(Pulse(ph[0], 0.5f, f / kRate), 4000) * env;
        break;
      }
      case Voice::Bell: {
        ph[0] += f / kRate;
        ph[1] += f * 3.01f / kRate;
        float env = Smooth(0, 0.002f, t) * std::exp(-t * 2.5f) * gate;
        s = (std::sin(kTwoPi * ph[0] + 1.2f * std::sin(kTwoPi * ph[1]) * std::exp(-t * 4))) * env;
        break;
      }
    }
    tr.Add(start + i, s * gain, pan);
  }
}

enum class Drum { Kick, Snare, Hat, OpenHat };

void PlayDrum(Track& tr, Drum d, float beat, float gain, float pan = 0) {
  const std::size_t start = tr.At(beat);
  const float len = d == Drum::Kick ? 0.3f : d == Drum::Snare ? 0.22f : d == Drum::Hat ? 0.05f : 0.2f;
  const std::size_t n = static_cast<std::size_t>(len * kRate);
  float ph = 0;
  OnePole lp, hp;
  for (std::size_t i = 0; i < n; ++i) {
    float t = i / float(kRate);
    float noise = tr.rng.Range(-1, 1);
    float s = 0;
    switch (d) {
      case Drum::Kick:
        ph += (45 + 110 * std::exp(-t * 30)) / kRate;
        s = std::sin(kTwoPi * ph) * std::exp(-t * 9) + 0.3f * noise * std::exp(-t * 200);
        break;
      case Drum::Snare:
        ph += 185.0f / kRate;
        s = 0.5f * std::sin(kTwoPi * ph) * std::exp(-t * 25) + 0.6f * (noise - lp.Low(noise, 1200)) * std::exp(-t * 16);
        break;
      case Drum::Hat:
      case Drum::OpenHat: {
        float bright = noise - hp.Low(noise, 7000);
        s = 0.45f * bright * std::exp(-t * (d == Drum::Hat ? 70 : 14));
        break;
      }
    }
    tr.Add(start + i, s * gain, d == Drum::Kick ? 0 : pan);
  }
}

// Feedback echo on one stereo copy, computed round the loop so it wraps too.
void Echo(Track& tr, const Track& dry, float beats, float feedback, int taps) {
  const std::size_t delay = tr.At(beats);
  for (std::size_t i = 0; i < tr.length; ++i) {
    float g = 1;
    for (int k = 1; k <= taps; ++k) {
      g *= feedback;
      std::size_t j = (i + tr.length - (delay * k) % tr.length) % tr.length;
      // Ping-pong: odd taps swap sides.
      tr.left[i] += g * (k % 2 ? dry.right[j] : dry.left[j]);
      tr.right[i] += g * (k % 2 ? dry.left[j] : dry.right[j]);
    }
  }
}

void Scale(Track& tr, float gain) {
  for (std::size_t i = 0; i < tr.length; ++i) tr.left[i] *= gain, tr.right[i] *= gain;
}
void MixInto(Track& to, const Track& from, float gain = 1) {
  for (std::size_t i = 0; i < to.length; ++i) to.left[i] += gain * from.left[i], to.right[i] += gain * from.right[i];
}

// A small room: four damped feedback combs and two all-passes per side, each
// side with delays of its own so that the two tails never agree and the sound
// opens out between the speakers. The loop is run
// through twice and only the second pass is kept: the first fills the delay
// lines, so the tail of the last bar rings on over the first and the loop
// stays seamless. decay is the combs' feedback (0.84 is about two seconds).
void Reverb(Track& tr, const Track& send, float decay, float damping, float gain) {
  struct Comb {
    std::vector<float> line;
    std::size_t pos = 0;
    float low = 0;
    float Run(float x, float feedback, float damp) {
      const float y = line[pos];
      low = y * (1 - damp) + low * damp;  // the tail loses its highs as it fades
      line[pos] = x + low * feedback;
      if (++pos == line.size()) pos = 0;
      return y;
    }
  };
  struct AllPass {
    std::vector<float> line;
    std::size_t pos = 0;
    float Run(float x) {
      const float held = line[pos];
      line[pos] = x + held * 0.5f;
      if (++pos == line.size()) pos = 0;
      return held - x;
    }
  };
  // Delays in samples, left then right, none a multiple of another.
  constexpr std::size_t kCombs[2][4] = {{1116, 1277, 1422, 1557}, {1188, 1356, 1491, 1617}};
  constexpr std::size_t kAllPasses[2][2] = {{556, 341}, {441, 225}};
  std::array<Comb, 4> combs[2];
  std::array<AllPass, 2> passes[2];
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 4; ++k) combs[side][k].line.assign(kCombs[side][k], 0);
    for (int k = 0; k < 2; ++k) passes[side][k].line.assign(kAllPasses[side][k], 0);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < tr.length; ++i) {
      // Each side hears its own half of the send: a part placed left rings on the left.
      const float in[2] = {send.left[i], send.right[i]};
      float out[2];
      for (int side = 0; side < 2; ++side) {
        float acc = 0;
        for (Comb& c : combs[side]) acc += c.Run(in[side], decay, damping);
        for (AllPass& a : passes[side]) acc = a.Run(acc);
        out[side] = acc;
      }
      if (pass == 1) tr.left[i] += gain * out[0], tr.right[i] += gain * out[1];
    }
  }
}

// Note data: a melody line is one character per step: a scale degree
// ('0'..'9', then 'a'.. for higher), '-' holds the previous note, '.' rests.
void PlayLine(Track& tr, Voice v, const std::string& line, float startBeat, float stepBeats, int rootMidi,
              const std::vector<int>& scale, float gain, float pan) {
  auto degreeToMidi = [&](int deg) {
    int oct = deg / static_cast<int>(scale.size());
    return rootMidi + 12 * oct + scale[deg % scale.size()];
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '-' || c == '.' || c == ' ') continue;
    int deg = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 10 + (c - 'a');
    std::size_t j = i + 1;
    while (j < line.size() && line[j] == '-') ++j;
    PlayNote(tr, v, startBeat + i * stepBeats, (j - i) * stepBeats * 0.95f, static_cast<float>(degreeToMidi(deg)), gain, pan);
  }
}

struct Chord {
  int root;  // semitones above the key's root
  bool minor;
};

void Master(Track& tr, float peak) {
  // Gentle saturation keeps the sum round, then scale to the peak.
  float m = 0;
  for (std::size_t i = 0; i < tr.length; ++i) m = std::max({m, std::fabs(tr.left[i]), std::fabs(tr.right[i])});
  for (std::size_t i = 0; i < tr.length; ++i) {
    tr.left[i] = std::tanh(1.3f * tr.left[i] / m);
    tr.right[i] = std::tanh(1.3f * tr.right[i] / m);
  }
  m = 0;
  for (std::size_t i = 0; i < tr.length; ++i) m = std::max({m, std::fabs(tr.left[i]), std::fabs(tr.right[i])});
  for (std::size_t i = 0; i < tr.length; ++i) tr.left[i] *= peak / m, tr.right[i] *= peak / m;
}

Sound ToSound(const Track& tr, const std::string& name) {
  Sound s{name, 2, {}};
  s.samples.resize(tr.length * 2);
  for (std::size_t i = 0; i < tr.length; ++i) s.samples[2 * i] = tr.left[i], s.samples[2 * i + 1] = tr.right[i];
  return s;
}

const std::vector<int> kMinor = {0, 2, 3, 5, 7, 8, 10};

// How loud the room is against the dry parts it is fed.
constexpr float kRoomLevel = 0.045f;
// Bass and drums against the rest: the low end stays firm in the middle without
// drowning the width of the parts around it.
constexpr float kDryLevel = 0.6f;
// The tunes' peaks. The game plays them at full volume, so their level sets
// how much of the mix the music takes: the title plays alone, the in-game tune
// under the effects and so a little lower.
constexpr float kTitlePeak = 0.5f;
constexpr float kInGamePeak = 0.33f;

// The title theme: A minor, 112 BPM, 24 bars. A slow pad and bell intro, then the
// theme on a lead with a steady beat, and a quieter turn back to the start.
Sound TitleTheme() {
  Track tr(112, 24 * 4);     // bass and drums, dry
  Track roomy(112, 24 * 4);  // pads and snare: dry and into the room
  Track wet(112, 24 * 4);    // melodic parts: echoed and into the room
  const int key = 57;  // A3
  const Chord prog[4] = {{0, true}, {8, false}, {3, false}, {10, false}};  // Am F C G
  for (int bar = 0; bar < 24; ++bar) {
    const Chord& c = prog[bar % 4];
    const float b0 = bar * 4.0f;
    const int root = key + c.root;
    const int third = c.minor ? 3 : 4;
    for (int n : {0, third, 7})
      PlayNote(roomy, Voice::Pad, b0, 3.9f, static_cast<float>(root + n + 12), 0.36f, n == 0 ? -0.45f : n == third ? 0.45f : 0);
    // Bass: root on the beat with a push before the next bar.
    const bool full = bar >= 4 && bar < 20;
    PlayNote(tr, Voice::Bass, b0, 1.4f, static_cast<float>(root - 12), 0.5f, 0);
    PlayNote(tr, Voice::Bass, b0 + 1.5f, 0.4f, static_cast<float>(root - 12), 0.35f, 0);
    PlayNote(tr, Voice::Bass, b0 + 2.0f, 1.4f, static_cast<float>(root - 12 + (full ? 7 : 0)), 0.45f, 0);
    PlayNote(tr, Voice::Bass, b0 + 3.5f, 0.4f, static_cast<float>(root - 12 + 12), 0.3f, 0);
    // Arpeggio in sixteenths across the chord.
    const int pattern[8] = {0, 7, 12, third + 12, 19, third + 12, 12, 7};
    for (int k = 0; k < 16; ++k) {
      float g = (bar < 2 ? 0.07f : 0.13f) * (k % 4 == 0 ? 1.3f : 1.0f);
      PlayNote(wet, Voice::Arp, b0 + k * 0.25f, 0.2f, static_cast<float>(root + 12 + pattern[k % 8]), g, (k % 2) ? 0.85f : -0.85f);
    }
    // Drums in the middle sixteen bars, a softer pulse around them.
    for (int beat = 0; beat < 4; ++beat) {
      float b = b0 + beat;
      if (full) {
        if (beat == 0 || beat == 2 || (beat == 3 && bar % 4 == 3)) PlayDrum(tr, Drum::Kick, b, 0.9f);
        if (beat == 2 && bar % 4 == 3) PlayDrum(tr, Drum::Kick, b + 0.5f, 0.7f);
        if (beat == 1 || beat == 3) PlayDrum(roomy, Drum::Snare, b, 0.6f, 0.05f);
        PlayDrum(tr, Drum::Hat, b, 0.35f, 0.45f);
        PlayDrum(tr, beat == 3 ? Drum::OpenHat : Drum::Hat, b + 0.5f, 0.3f, beat == 3 ? -0.35f : 0.3f);
      } else if (bar >= 2) {
        if (beat == 0) PlayDrum(tr, Drum::Kick, b, 0.6f);
        PlayDrum(tr, Drum::Hat, b + 0.5f, 0.2f, beat % 2 ? 0.45f : -0.45f);
      }
    }
    // Bells mark the first beat of each phrase in the intro and outro.
    if (!full && bar % 2 == 0) PlayNote(wet, Voice::Bell, b0, 2.0f, static_cast<float>(root + 24 + 7), 0.15f, bar % 4 ? 0.6f : -0.6f);
  }
  // The theme: two eight-bar phrases in eighth notes over Am F C G.
  const std::string themeA =
      "4---3-2-1---0-1-"   // Am
      "2---1-0-5-------"   // F
      "2---3-4-7---6-4-"   // C
      "6-------5---4-3-"   // G
      "4---3-2-1---0-1-"   // Am
      "2---1-0-5---7-8-"   // F
      "9---7-8-9-a-9-7-"   // C
      "8-------8-7-6-5-";  // G
  const std::string themeB =
      "7---9-7-6---4-5-"
      "5---3-2-0---2-3-"
      "4---6-7-9---7-6-"
      "8-7-6-5-4-------"
      "7---9-7-6---4-5-"
      "5---3-2-0---2-3-"
      "4-5-6-7-9-7-6-7-"
      "8-------7-------";
  PlayLine(wet, Voice::Lead, themeA, 16, 0.5f, key + 12, kMinor, 0.34f, -0.25f);
  PlayLine(wet, Voice::Lead, themeB, 48, 0.5f, key + 12, kMinor, 0.34f, 0.25f);
  // Dry plus echo of the melodic parts, then the room behind all but bass and drums.
  Track echoed = wet;
  Echo(echoed, wet, 0.75f, 0.35f, 4);
  Scale(tr, kDryLevel);
  MixInto(tr, echoed);
  MixInto(tr, roomy);
  MixInto(roomy, echoed);
  Reverb(tr, roomy, 0.84f, 0.35f, kRoomLevel);
  Master(tr, kTitlePeak);
  return ToSound(tr, "music_zorbex.ogg");
}

// The in-game theme: D minor, 138 BPM, 32 bars of driving eighth-note bass,
// a busy arpeggio and a lead that enters in the second half of each section.
Sound InGameTheme() {
  Track tr(138, 32 * 4);     // bass and drums, dry
  Track roomy(138, 32 * 4);  // pads and snare: dry and into the room
  Track wet(138, 32 * 4);    // melodic parts: echoed and into the room
  const int key = 50;  // D3
  const Chord progA[4] = {{0, true}, {8, false}, {10, false}, {7, true}};   // Dm Bb C Am
  const Chord progB[4] = {{5, false}, {10, false}, {0, true}, {7, false}};  // F C Dm A
  for (int bar = 0; bar < 32; ++bar) {
    const bool sectionB = (bar / 8) % 2 == 1;
    const Chord& c = sectionB ? progB[bar % 4] : progA[bar % 4];
    const float b0 = bar * 4.0f;
    const int root = key + c.root - (c.root > 7 ? 12 : 0);
    const int third = c.minor ? 3 : 4;
    for (int k = 0; k < 8; ++k) {
      int off = (k == 3 || k == 7) ? 12 : (k == 6 ? 7 : 0);
      PlayNote(tr, Voice::Bass, b0 + k * 0.5f, 0.42f, static_cast<float>(root - 12 + off), k % 2 ? 0.4f : 0.5f, 0);
    }
    for (int n : {0, third, 7, 12}) {
      const float pan = n == 0 ? -0.45f : n == third ? 0.45f : n == 7 ? -0.15f : 0.15f;
      PlayNote(roomy, Voice::Pad, b0, 3.9f, static_cast<float>(root + n + 12), 0.2f, pan);
    }
    const int arp[16] = {0, 12, 7, third + 12, 0, 12, 7, 19, 0, 12, 7, third + 12, 24, 19, 12, 7};
    for (int k = 0; k < 16; ++k)
      PlayNote(wet, Voice::Arp, b0 + k * 0.25f, 0.18f, static_cast<float>(root + 12 + arp[k]), 0.09f + (k % 4 == 0 ? 0.04f : 0), (k % 2) ? 0.85f : -0.85f);
    for (int beat = 0; beat < 4; ++beat) {
      float b = b0 + beat;
      PlayDrum(tr, Drum::Kick, b, 0.85f);
      if (beat == 1 || beat == 3) PlayDrum(roomy, Drum::Snare, b, 0.65f, -0.05f);
      PlayDrum(tr, Drum::Hat, b + 0.25f, 0.18f, 0.45f);
      PlayDrum(tr, Drum::OpenHat, b + 0.5f, 0.25f, -0.3f);
      PlayDrum(tr, Drum::Hat, b + 0.75f, 0.18f, 0.45f);
    }
    if (bar % 8 == 7) {  // a fill into the next section, rolling from left to right
      PlayDrum(roomy, Drum::Snare, b0 + 3.25f, 0.45f, -0.4f);
      PlayDrum(roomy, Drum::Snare, b0 + 3.5f, 0.55f, 0);
      PlayDrum(roomy, Drum::Snare, b0 + 3.75f, 0.65f, 0.4f);
    }
  }
  const std::string leadA =
      "7-7-6-7-9---7-6-"
      "5---4-5-6-------"
      "4-4-5-6-7---6-4-"
      "4-------3---1-3-";
  const std::string leadB =
      "9---a-9-7---5-7-"
      "6---7-8-6-------"
      "7---9-7-6---4-5-"
      "8---7-8-----4---";
  // Sections: A (bars 0-7), B (8-15), A (16-23), B (24-31); the lead plays the
  // second four bars of each and the whole of the last B.
  PlayLine(wet, Voice::Lead, leadA, 4 * 4, 0.5f, key + 12, kMinor, 0.3f, -0.3f);
  PlayLine(wet, Voice::Lead, leadB, 12 * 4, 0.5f, key + 12, kMinor, 0.3f, 0.3f);
  PlayLine(wet, Voice::Lead, leadA, 20 * 4, 0.5f, key + 12, kMinor, 0.3f, -0.3f);
  PlayLine(wet, Voice::Lead, leadB, 24 * 4, 0.5f, key + 12, kMinor, 0.26f, 0.3f);
  PlayLine(wet, Voice::Lead, leadB, 28 * 4, 0.5f, key + 12, kMinor, 0.3f, 0.3f);
  Track echoed = wet;
  Echo(echoed, wet, 0.75f, 0.3f, 3);
  Scale(tr, kDryLevel);
  MixInto(tr, echoed);
  MixInto(tr, roomy);
  MixInto(roomy, echoed);
  Reverb(tr, roomy, 0.82f, 0.4f, kRoomLevel);
  Master(tr, kInGamePeak);
  return ToSound(tr, "music_ingame.ogg");
}

}  // namespace

std::vector<Sound> MakeEffects() {
  return {ShotOne(), ShotTwo(), Alarm(), Explode(), WallHit(), Coin(), GunLoad(), PowerUp(), Teleport(), Click(), OneUp(), Die()};
}

std::vector<Sound> MakeMusic() { return {TitleTheme(), InGameTheme()}; }

bool WriteOggVorbis(const std::string& path, const Sound& sound, float quality) {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, sound.channels, kRate, quality) != 0) {
    std::fclose(fp);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", sound.name.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x5A0B + static_cast<int>(sound.name.size()));  // fixed serial: same bytes every run
  ogg_packet hdr, hdrComm, hdrCode;
  vorbis_analysis_headerout(&vd, &vc, &hdr, &hdrComm, &hdrCode);
  ogg_stream_packetin(&os, &hdr);
  ogg_stream_packetin(&os, &hdrComm);
  ogg_stream_packetin(&os, &hdrCode);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) {
    std::fwrite(og.header, 1, og.header_len, fp);
    std::fwrite(og.body, 1, og.body_len, fp);
  }
  const std::size_t frames = sound.samples.size() / sound.channels;
  std::size_t pos = 0;
  bool eos = false;
  while (!eos) {
    const std::size_t chunk = std::min<std::size_t>(1024, frames - pos);
    if (chunk == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
      for (std::size_t i = 0; i < chunk; ++i)
        for (int ch = 0; ch < sound.channels; ++ch) buf[ch][i] = sound.samples[(pos + i) * sound.channels + ch];
      vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
      pos += chunk;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &og)) {
          std::fwrite(og.header, 1, og.header_len, fp);
          std::fwrite(og.body, 1, og.body_len, fp);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return std::fclose(fp) == 0;
}
