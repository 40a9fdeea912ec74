// The terrain plot file reader on arbitrary bytes: it must refuse or accept, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plotlib/terrainfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TerrainFile file;
  TerrainError error;
  if (readterrainfile(bytes, file, error)) {
    if (file.outlines.size() != static_cast<std::size_t>(file.header.nlines)) __builtin_trap();
    for (const TerrainOutline& o : file.outlines)
      if (o.points.empty()) __builtin_trap();
  } else if (error.line < 1) {
    __builtin_trap();
  }
  TerrainHeader header;
  readterrainheader(bytes, header, error);
  (void)terrainfirstline(bytes);
  return 0;
}
