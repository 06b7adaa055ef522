// Helpers for the sound tests: test tones, an Ogg Vorbis encoder for fixtures,
// a WAV reader, and measurements on captured stereo audio.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace soundtest {

constexpr double kPi = 3.14159265358979323846;

// A sine tone as 16-bit samples, the same on every channel.
inline std::vector<std::int16_t> Tone(double hz, int frames, int rate, double amplitude, int channels = 1) {
  // The buffer holds frames × channels samples, interleaved, so frame i, channel c sits at i *
  // channels + c.
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    // Amplitude scales against 32767 and lrint rounds to the nearest step, so amplitude 0.5 peaks
    // near 16384; at 441 Hz and rate 44100 one cycle spans exactly 100 frames.
    const auto v = static_cast<std::int16_t>(std::lrint(amplitude * 32767.0 * std::sin(2 * kPi * hz * i / rate)));
    for (int c = 0; c < channels; ++c) out[static_cast<std::size_t>(i) * channels + c] = v;
  }
  return out;
}

// Encodes interleaved float samples as an Ogg Vorbis file. libvorbisenc is
// opened at run time; an empty result means it is not installed.
inline std::vector<std::uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels, int rate) {
  using InitVbr = decltype(&vorbis_encode_init_vbr);
  // Static, so the library is opened once per process; when it is absent the null handle is kept
  // and every call returns an empty file.
  static void* lib = dlopen("libvorbisenc.so.2", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return {};
  auto initVbr = reinterpret_cast<InitVbr>(dlsym(lib, "vorbis_encode_init_vbr"));
  if (initVbr == nullptr) return {};

  std::vector<std::uint8_t> file;
  auto append = [&file](const ogg_page& page) {
    file.insert(file.end(), page.header, page.header + page.header_len);
    file.insert(file.end(), page.body, page.body + page.body_len);
  };
  vorbis_info info;
  vorbis_info_init(&info);
  // Quality 0.8 variable bitrate; a refused setup returns empty, the same as a missing library.
  if (initVbr(&info, channels, rate, 0.8f) != 0) {
    vorbis_info_clear(&info);
    return {};
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 7);

  ogg_packet header, commentHeader, codeHeader;
  // The three header packets go in first and are flushed onto their own pages, so the file begins
  // with them before any audio page.
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) append(page);

  const int frames = static_cast<int>(interleaved.size()) / channels;
  // Pulls each finished block, analyses it, passes it through bitrate management and appends every
  // page the stream completes.
  auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) append(page);
      }
    }
  };
  // Audio is fed in chunks of at most 1024 frames, split into per-channel buffers; 2205 frames go
  // in as 1024, 1024 and 157.
  for (int done = 0; done < frames;) {
    const int n = std::min(1024, frames - done);
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        buffer[c][i] = interleaved[static_cast<std::size_t>(done + i) * channels + c];
    vorbis_analysis_wrote(&dsp, n);
    drain();
    done += n;
  }
  // Writing zero frames marks the end of the stream, so this drain emits the last packets and the
  // flush forces out the final partial page.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) append(page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return file;
}

inline std::vector<float> ToFloat(const std::vector<std::int16_t>& samples) {
  std::vector<float> out(samples.size());
  // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
  for (std::size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] / 32768.0f;
  return out;
}

// One side of interleaved stereo.
inline std::vector<float> Side(const std::vector<float>& stereo, int side, std::size_t from = 0,
                               std::size_t to = SIZE_MAX) {
  std::vector<float> out;
  // Side 0 is left and 1 is right; a trailing odd sample is ignored, and only frames in [from,
  // min(to, frames)) are taken.
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t i = from; i < std::min(to, frames); ++i) out.push_back(stereo[2 * i + side]);
  return out;
}

inline float Peak(const std::vector<float>& x) {
  float p = 0;
  for (float v : x) p = std::max(p, std::fabs(v));
  return p;
}

inline double Rms(const std::vector<float>& x) {
  // An empty vector gives 0 rather than a division by zero.
  if (x.empty()) return 0;
  double sum = 0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

// Sign changes from below -threshold to above it or back (noise-proof).
inline int ZeroCrossings(const std::vector<float>& x, float threshold = 0.01f) {
  int count = 0;
  int last = 0;
  for (float v : x) {
    // Values within ±threshold get sign 0 and leave last unchanged, so 0.5, 0.005, -0.5 counts one
    // crossing and jitter around zero counts none.
    const int s = v > threshold ? 1 : (v < -threshold ? -1 : 0);
    if (s != 0 && last != 0 && s != last) ++count;
    if (s != 0) last = s;
  }
  return count;
}

// Frames from the first to the last whose magnitude exceeds threshold;
// 0 when none does.
inline std::size_t SoundingSpan(const std::vector<float>& x, float threshold = 0.01f) {
  // SIZE_MAX in first means nothing has crossed the threshold yet.
  std::size_t first = SIZE_MAX, last = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > threshold) {
      first = std::min(first, i);
      last = i;
    }
  }
  // Loud samples at 3 and 7 give a span of 5, quiet ones between them included.
  return first == SIZE_MAX ? 0 : last - first + 1;
}

// Amplitude of the hz component of x (Goertzel), for a sine of amplitude a ~ a.
inline double ToneAmplitude(const std::vector<float>& x, double hz, int rate) {
  // Goertzel recurrence: s0 = v + 2cos(w)·s1 − s2 over every sample, with w the tone's angle per
  // sample.
  const double w = 2 * kPi * hz / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude of the hz bin; clamping at 0 keeps rounding error out of the square
  // root, and 2/N turns the magnitude into amplitude.
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(x.size());
}

// Sets an environment variable for the life of the guard.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into the optional, since setenv may replace the string getenv
    // pointed to.
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    // Puts back the value from before the guard, or removes the variable if it had none.
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name string must outlive the guard.
  const char* name_;
  std::optional<std::string> old_;
};

struct Wav {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved, -1..1
};

// Reads 16-bit or float PCM WAV files (plain or extensible). False otherwise.
inline bool ReadWav(const std::string& path, Wav& out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Little-endian readers; u32 joins two u16 halves.
  auto u16 = [&d](std::size_t at) { return static_cast<unsigned>(d[at] | d[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) return false;
  unsigned format = 0, bits = 0;
  // RIFF chunks follow the 12-byte header, each an id and size then its body.
  for (std::size_t at = 12; at + 8 <= d.size();) {
    const std::size_t size = u32(at + 4);
    const std::size_t body = at + 8;
    if (std::memcmp(d.data() + at, "fmt ", 4) == 0 && body + 16 <= d.size()) {
      format = u16(body);
      out.channels = static_cast<int>(u16(body + 2));
      out.rate = static_cast<int>(u32(body + 4));
      bits = u16(body + 14);
      // In the extensible format the sub-format GUID starts with the real code, 1 for PCM or 3 for
      // float.
      if (format == 0xFFFE && body + 26 <= d.size()) format = u16(body + 24);  // sub-format GUID
    } else if (std::memcmp(d.data() + at, "data", 4) == 0) {
      // The data end is clamped to the bytes actually present in the file.
      const std::size_t end = std::min(d.size(), body + size);
      for (std::size_t p = body; p + bits / 8 <= end; p += bits / 8) {
        if (format == 1 && bits == 16) {
          out.samples.push_back(static_cast<std::int16_t>(u16(p)) / 32768.0f);
        } else if (format == 3 && bits == 32) {
          float f;
          std::memcpy(&f, d.data() + p, 4);
          out.samples.push_back(f);
        } else {
          // Any other format or sample width fails the whole read.
          return false;
        }
      }
      // Only the first data chunk is read, and success needs a channel count from the fmt chunk.
      return out.channels > 0;
    }
    // Chunk bodies are padded to even length, so an odd size skips one extra byte.
    at = body + size + (size & 1);
  }
  return false;
}

}  // namespace soundtest
