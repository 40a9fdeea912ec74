// Key scripts and terminal bytes: the script parser either accepts the text or names a
// position, and the key decoder turns any byte stream into well-formed PC keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keydecoder.h"
#include "platform/console/keyscript.h"

namespace {

void CheckScript(std::string_view text) {
  std::vector<ScriptKey> keys;
  std::string error;
  if (!ParseKeyScript(text, keys, error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return;
  }
  for (const ScriptKey& k : keys)
    if (k.token.empty() || (k.ch == 0 && (k.scan <= 0 || k.scan > 0xFF))) std::abort();
}

void CheckDecoder(std::string_view bytes) {
  KeyDecoder d;
  d.AddSequence("\x1b[1;5D", 0, 0x73);
  d.AddSequence("\x1bOd", 0, 0x73);
  for (char c : bytes) {
    d.Add(c);
    if (c == '\x01') d.Timeout();  // a pause in the middle of the stream
  }
  d.Timeout();
  if (d.Pending()) std::abort();
  while (d.HasKey()) {
    const int k = d.NextKey();
    if (k < 0 || k > 0xFF) std::abort();
    if (k == 0) {
      const int scan = d.NextKey();
      if (scan <= 0 || scan > 0xFF) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckScript(text);
  CheckDecoder(text);
  return 0;
}
