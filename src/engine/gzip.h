// Gzip streams in memory: the compact, checksummed form of a game recording.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes as one gzip member (best compression).
std::string GzipBytes(std::string_view bytes);

enum class GunzipResult {
  Good,
  Damaged,   // not gzip, cut short, or its checksum or length does not match
  TooLarge,  // would unpack to more than the limit
};
// Unpacks one gzip member into out. Anything after the member counts as damage.
GunzipResult Gunzip(std::string_view packed, std::string& out, std::size_t limit);
// The first bytes (at most count) a gzip member unpacks to, without reading
// further or checking the checksum: enough for a header. Empty when the start
// is not gzip.
std::string GunzipFront(std::string_view packed, std::size_t count);
