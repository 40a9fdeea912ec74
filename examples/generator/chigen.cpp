// isolyn-chigen: writes a sample receptor concentration file on standard output or to a file.
//   isolyn-chigen [--hours N] [--receptors N] [-o FILE]
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "receptorgen.h"

int main(int argc, char** argv) {
  PlumeSetup setup;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    auto number = [&](int lo, int hi) {
      const char* option = argv[i];
      const char* text = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      long v = std::strtol(text, &end, 10);
      if (end == text || *end != '\0' || v < lo || v > hi) {
        std::cerr << "isolyn-chigen: " << option << " wants a number from " << lo << " to "
                  << hi << "\n";
        std::exit(2);
      }
      return static_cast<int>(v);
    };
    if (std::strcmp(argv[i], "--hours") == 0) {
      setup.hours = number(0, 1000000);
    } else if (std::strcmp(argv[i], "--receptors") == 0) {
      setup.receptors = number(1, 300);
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else {
      std::cerr << "usage: isolyn-chigen [--hours N] [--receptors N] [-o FILE]\n";
      return 2;
    }
  }
  if (output.empty()) {
    WriteReceptorFile(std::cout, setup);
    return std::cout ? 0 : 1;
  }
  std::ofstream out(output, std::ios::binary);
  WriteReceptorFile(out, setup);
  out.close();
  if (!out) {
    std::cerr << "isolyn-chigen: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
