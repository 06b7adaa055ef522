// Registers the files that the build embedded with .incbin (see cmake/Embed.cmake).
#include <cstdint>

#include "engine/embedded.h"

namespace {
struct EmbeddedEntry {
  const char* name;
  const std::uint8_t* data;
  std::uint64_t size;
};
}  // namespace

extern "C" const EmbeddedEntry zx_embedded_table[];

void RegisterBuiltinEmbeddedFiles() {
  for (const EmbeddedEntry* e = zx_embedded_table; e->name != nullptr; ++e) {
    RegisterEmbeddedFile(e->name, e->data, static_cast<std::size_t>(e->size));
  }
}
