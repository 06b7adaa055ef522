/*
 * Packs a byte string as one gzip member with zlib and unpacks one, either fully with a size limit
 * and strict end checks or just its first bytes. Each function sets up its own z_stream with the
 * gzip-wrapped window and ends it before returning, so no state lasts between calls.
 */
#include "engine/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, with the gzip wrapper

}  // namespace

std::string GzipBytes(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives the largest output this input can need, so one Z_FINISH call is expected to
  // end the stream. Any other result gives an empty string.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(result == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

GunzipResult Gunzip(std::string_view packed, std::string& out, std::size_t limit) {
  out.clear();
  // avail_in is a uInt, so larger input could not be handed to inflate in one go.
  if (packed.size() > UINT_MAX) return GunzipResult::TooLarge;
  z_stream z{};
  if (inflateInit2(&z, kGzipWindow) != Z_OK) return GunzipResult::Damaged;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  char chunk[16384];
  GunzipResult result = GunzipResult::Damaged;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = sizeof chunk - z.avail_out;
    // The limit is checked before each chunk is appended, so out never grows past it. With limit
    // 20000, the first 16384-byte chunk fits, and the second makes 32768 and stops with TooLarge.
    if (out.size() + made > limit) {
      result = GunzipResult::TooLarge;
      break;
    }
    out.append(chunk, made);
    if (status == Z_STREAM_END) {
      // inflate has checked the member's checksum and length by now.
      if (z.avail_in == 0) result = GunzipResult::Good;
      break;
    }
    // Out of input before the end, or an error: the file is damaged.
    if (status != Z_OK || (made == 0 && z.avail_in == 0)) break;
  }
  inflateEnd(&z);
  if (result != GunzipResult::Good) out.clear();
  return result;
}

std::string GunzipFront(std::string_view packed, std::size_t count) {
  std::string out(count, '\0');
  z_stream z{};
  if (count == 0 || packed.size() > UINT_MAX || inflateInit2(&z, kGzipWindow) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
  int status = Z_OK;
  while (status == Z_OK && z.avail_out > 0 && z.avail_in > 0) status = inflate(&z, Z_SYNC_FLUSH);
  // Z_BUF_ERROR only means inflate could make no progress, as when input runs out early, so the
  // bytes already produced are kept.
  out.resize(status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR ? z.total_out : 0);
  inflateEnd(&z);
  return out;
}
