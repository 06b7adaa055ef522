// Every kept fuzz input, the seed corpora and the inputs that once crashed a
// loader, replayed through the same entries the fuzzers run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_entries.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzCorpus : public ::testing::TestWithParam<FuzzTarget> {
 protected:
  void SetUp() override { PrepareFuzzing(); }
  void TearDown() override { ResetFuzzedState(); }
};

TEST_P(FuzzCorpus, EveryKeptInputPasses) {
  const FuzzTarget target = GetParam();
  const fs::path root = fs::path(ZX_SOURCE_DIR) / "fuzz";
  const std::vector<fs::path> seeds = FilesIn(root / "corpus" / std::string(target.name));
  // A target without seeds would replay nothing and pass for the wrong reason.
  ASSERT_FALSE(seeds.empty()) << "no seed corpus in fuzz/corpus/" << target.name;
  std::vector<fs::path> inputs = seeds;
  for (const fs::path& f : FilesIn(root / "regressions" / std::string(target.name))) inputs.push_back(f);
  for (const fs::path& file : inputs) {
    const std::vector<std::uint8_t> bytes = Bytes(file);
    const char* fault = target.run(bytes.data(), bytes.size());
    EXPECT_EQ(fault, nullptr) << file.filename() << ": " << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(FuzzTargets().begin(), FuzzTargets().end()),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

}  // namespace
