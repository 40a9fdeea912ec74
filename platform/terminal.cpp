#include "platform/terminal.h"

std::unique_ptr<Terminal> Terminal::Open(TextScreen&, std::string& error) {
  error = "no terminal backend yet; use --keys";
  return nullptr;
}
