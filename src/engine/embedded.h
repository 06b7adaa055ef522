// Files compiled into the executable, opened by the game as "incbin::" + name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The prefix that routes an open to the embedded files.
inline constexpr std::string_view kEmbeddedPrefix = "incbin::";

// Registers bytes under a name; a later registration of the same name replaces
// the earlier one. The bytes must outlive every use (the build's embedded data
// lives for the whole run; tests register static arrays).
void RegisterEmbeddedFile(std::string_view name, const std::uint8_t* data, std::size_t size);

// Registers every file the build embedded (the asset catalogue). Defined by the
// assets library; programs that link it call this once at start-up.
void RegisterBuiltinEmbeddedFiles();

// The bytes registered under name (without the prefix), or an empty span with
// found == false.
struct EmbeddedFile {
  bool found = false;
  std::span<const std::uint8_t> bytes;
};
EmbeddedFile FindEmbeddedFile(std::string_view name);

// Names of every registered file, in registration order.
std::vector<std::string> EmbeddedFileNames();

// Reads a whole file: an "incbin::" path from the embedded files, anything else
// from disk. Returns false when it cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::vector<std::uint8_t>& out);

// Like ReadWholeFile, but an embedded file is returned without a copy: the span
// points either into the embedded data or into storage.
bool ReadFileView(std::string_view path, std::vector<std::uint8_t>& storage,
                  std::span<const std::uint8_t>& view);
