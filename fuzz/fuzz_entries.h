// One entry per input the game reads from outside: each runs the bytes through
// the game's own loader, from a clean state, and then checks what the loader
// promises. The fuzzers (fuzz_target.cpp) and the corpus replay in the test
// suite call the same entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// An entry returns null when the loader behaved, else the promise it broke.
// Crashes and sanitizer reports show up by themselves.
using FuzzEntry = const char* (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
  std::string_view name;  // also the folder of its corpus: fuzz/corpus/<name>/
  FuzzEntry run;
};

// Every target, in a fixed order.
std::span<const FuzzTarget> FuzzTargets();

// Once per process, before any entry: silences the loaders' diagnostic lines.
void PrepareFuzzing();
// After the entries, for a process that goes on: diagnostics back on, the
// score tables, the remote list and the controls at their defaults.
void ResetFuzzedState();

// The score file as raw bytes (LoadScoreFile's reading and checking).
const char* FuzzScoreFile(const std::uint8_t* data, std::size_t size);
// Up to 125 plain records, 30 bytes each, enciphered and summed by the game's
// own code into a valid score file, so that the records themselves are read
// and used.
const char* FuzzScoreRecords(const std::uint8_t* data, std::size_t size);
// The controls file (LoadControls), then one tick of the controls it set.
const char* FuzzControls(const std::uint8_t* data, std::size_t size);
// The scoreboard's three replies: the score list, the challenge, the post status.
const char* FuzzScoreList(const std::uint8_t* data, std::size_t size);
const char* FuzzChallenge(const std::uint8_t* data, std::size_t size);
const char* FuzzPostStatus(const std::uint8_t* data, std::size_t size);
// A PNG file made into a sprite, as the game loads its images.
const char* FuzzPng(const std::uint8_t* data, std::size_t size);
// An Ogg Vorbis file decoded into a sound.
const char* FuzzOgg(const std::uint8_t* data, std::size_t size);
// A harness script, parsed and then played out on the virtual platform.
const char* FuzzScript(const std::uint8_t* data, std::size_t size);
// A game recording as a scoreboard's verifier is given it: unpacked within a
// bound (or taken as text when it is not packed), its header read, and the
// input state it names put in place.
const char* FuzzRecording(const std::uint8_t* data, std::size_t size);
