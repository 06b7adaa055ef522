// Writes captured audio as a 16-bit stereo PCM WAV file.
#pragma once

#include <vector>

// stereo holds interleaved left, right samples in -1..1 (clipped beyond).
bool WriteWavFile(const char* path, const std::vector<float>& stereo, int sampleRate);
