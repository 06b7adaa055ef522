/*
 * Writes a 44-byte RIFF/WAVE header followed by 16-bit samples. Every field is written byte by
 * byte in little-endian order, so the host's byte order does not matter.
 */
#include "harness/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

void Put16(std::FILE* f, std::uint16_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

void Put32(std::FILE* f, std::uint32_t v) {
  Put16(f, static_cast<std::uint16_t>(v));
  Put16(f, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

bool WriteWavFile(const char* path, const std::vector<float>& stereo, int sampleRate) {
  if (sampleRate <= 0) sampleRate = 44100;  // nothing was played: an empty file of the usual rate
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  // Two bytes per interleaved sample; one second of stereo at 44100 Hz is 88200 floats, or 176400
  // bytes.
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(stereo.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk, 8
  // for the data header, plus the data.
  Put32(f, 36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  Put32(f, 16);
  Put16(f, 1);  // PCM
  Put16(f, 2);  // stereo
  Put32(f, static_cast<std::uint32_t>(sampleRate));
  // Byte rate is the rate times 2 channels times 2 bytes. The next field, block align 4, is one
  // stereo frame.
  Put32(f, static_cast<std::uint32_t>(sampleRate) * 4);
  Put16(f, 4);
  Put16(f, 16);
  std::fwrite("data", 1, 4, f);
  Put32(f, dataBytes);
  for (float s : stereo) {
    // NaN becomes silence and values beyond -1..1 are clipped. 0.5 gives lround(16383.5) = 16384,
    // and -1 gives -32767, never -32768.
    const float c = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    Put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
  }
  // Stream errors are sticky, so one ferror covers every write; a failing fclose also counts.
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}
