#include "platform/graphics/graphics.h"

bool ParseAdapter(std::string_view name, Adapter& out) {
  struct Entry {
    std::string_view name;
    Adapter adapter;
  };
  static constexpr Entry kAdapters[] = {{"vga", Adapter::Vga},   {"ega", Adapter::Ega},
                                        {"cga", Adapter::Cga},   {"cga320", Adapter::Cga320},
                                        {"herc", Adapter::Herc}, {"none", Adapter::None}};
  for (const Entry& e : kAdapters) {
    if (e.name == name) {
      out = e.adapter;
      return true;
    }
  }
  return false;
}
