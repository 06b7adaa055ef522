/*
 * Keeps a process-wide registry of named byte spans and reads files from it or from disk.
 * ReadFileView sends paths with the embedded prefix to the registry and reads any other path from
 * disk in chunks. ReadWholeFile turns that view into an owned vector.
 */
#include "engine/embedded.h"

#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

struct Registry {
  std::unordered_map<std::string, std::span<const std::uint8_t>> files;
  std::vector<std::string> order;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterEmbeddedFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  Registry& r = registry();
  std::string key(name);
  auto [it, inserted] = r.files.insert_or_assign(key, std::span<const std::uint8_t>(data, size));
  (void)it;
  // Only a new name is appended, so replacing a name's bytes keeps its first place in the order.
  if (inserted) r.order.push_back(std::move(key));
}

EmbeddedFile FindEmbeddedFile(std::string_view name) {
  const Registry& r = registry();
  auto it = r.files.find(std::string(name));
  if (it == r.files.end()) return {};
  return {true, it->second};
}

std::vector<std::string> EmbeddedFileNames() { return registry().order; }

bool ReadFileView(std::string_view path, std::vector<std::uint8_t>& storage,
                  std::span<const std::uint8_t>& view) {
  if (path.starts_with(kEmbeddedPrefix)) {
    EmbeddedFile f = FindEmbeddedFile(path.substr(kEmbeddedPrefix.size()));
    if (!f.found) return false;
    view = f.bytes;
    return true;
  }
  std::FILE* fp = std::fopen(std::string(path).c_str(), "rb");
  if (!fp) return false;
  storage.clear();
  std::uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, fp);
    storage.insert(storage.end(), buf, buf + n);
    // A short read ends the loop, and ferror tells a read failure apart from the end of the file.
    if (n < sizeof buf) {
      ok = !std::ferror(fp);
      break;
    }
  }
  std::fclose(fp);
  if (!ok) return false;
  view = storage;
  return true;
}

bool ReadWholeFile(std::string_view path, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> storage;
  std::span<const std::uint8_t> view;
  if (!ReadFileView(path, storage, view)) return false;
  // The view points into storage only after a disk read, so only an embedded view needs copying.
  if (view.data() == storage.data()) {
    out = std::move(storage);
  } else {
    out.assign(view.begin(), view.end());
  }
  return true;
}
