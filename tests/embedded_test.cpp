/*
 * Registers bytes under a name, reads them back whole through an incbin:: path, and checks that
 * another spelling of the name, an empty name or an absent file path fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/embedded.h"

TEST(Embedded, IncbinPathsReadRegisteredBytesAndMissingNamesFail) {
  // The zero in the middle checks that reading does not stop at a zero byte.
  static const std::uint8_t bytes[] = {1, 2, 3, 0, 5};
  RegisterEmbeddedFile("dir\\thing.bin", bytes, sizeof bytes);

  std::vector<std::uint8_t> out;
  ASSERT_TRUE(ReadWholeFile("incbin::dir\\thing.bin", out));
  EXPECT_EQ(out, std::vector<std::uint8_t>(bytes, bytes + 5));

  EXPECT_FALSE(ReadWholeFile("incbin::dir/thing.bin", out));  // names are exact
  EXPECT_FALSE(ReadWholeFile("incbin::", out));
  EXPECT_FALSE(ReadWholeFile("/nonexistent/zorbex/file", out));
}
