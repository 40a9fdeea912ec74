// Sidecar reader on arbitrary bytes: never crashes; a sidecar it reads gives a caption for each
// of its records, and written out again it reads back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "stats/sidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Sidecar sidecar;
  std::string error;
  if (!ReadSidecar(text, sidecar, error)) return 0;
  for (const SidecarRecord& r : sidecar.records)
    if (!CaptionOf(sidecar, r.record)) std::abort();
  Sidecar again;
  if (!ReadSidecar(SidecarText(sidecar), again, error) ||
      again.records.size() != sidecar.records.size())
    std::abort();
  for (std::size_t i = 0; i < again.records.size(); ++i)
    if (again.records[i].statistic != sidecar.records[i].statistic ||
        again.records[i].title != sidecar.records[i].title ||
        again.records[i].years != sidecar.records[i].years)
      std::abort();
  return 0;
}
