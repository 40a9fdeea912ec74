// isolyn-postgen: writes a sample POSTFILE (or its equivalent receptor file) on standard
// output or to a file.
//   isolyn-postgen [--older] [--hours N] [--grid N] [--discrete N] [--year YYYY]
//                  [--groups A,B,...] [--crlf] [--ctrl-z] [--chi XMIN,XMAX,YMIN,YMAX] [-o FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "postfilegen.h"

namespace {

[[noreturn]] void usage() {
  std::cerr << "usage: isolyn-postgen [--older] [--hours N] [--grid N] [--discrete N] "
               "[--year YYYY] [--groups A,B] [--crlf] [--ctrl-z] [--chi XMIN,XMAX,YMIN,YMAX] "
               "[-o FILE]\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  PostSetup setup;
  std::string output;
  bool chi = false;
  double area[4] = {0, 0, 0, 0};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto text = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "isolyn-postgen: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&](int lo, int hi) {
      std::string v = text();
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < lo || n > hi) {
        std::cerr << "isolyn-postgen: " << a << " wants a number from " << lo << " to " << hi
                  << "\n";
        std::exit(2);
      }
      return static_cast<int>(n);
    };
    if (a == "--older") {
      setup.predecessor = true;
    } else if (a == "--hours") {
      setup.hours = number(1, 100000);
    } else if (a == "--grid") {
      setup.grid = number(1, 200);
    } else if (a == "--discrete") {
      setup.discrete = number(0, 1000);
    } else if (a == "--year") {
      setup.year = number(1950, 2049);
    } else if (a == "--groups") {
      setup.groups.clear();
      std::stringstream list(text());
      for (std::string g; std::getline(list, g, ',');)
        if (!g.empty()) setup.groups.push_back(g.substr(0, 8));
      if (setup.groups.empty()) usage();
    } else if (a == "--crlf") {
      setup.crlf = true;
    } else if (a == "--ctrl-z") {
      setup.ctrl_z = true;
    } else if (a == "--chi") {
      chi = true;
      if (std::sscanf(text().c_str(), "%lf,%lf,%lf,%lf", &area[0], &area[1], &area[2], &area[3]) !=
          4)
        usage();
    } else if (a == "-o") {
      output = text();
    } else {
      usage();
    }
  }
  std::ofstream file;
  if (!output.empty()) file.open(output, std::ios::binary);
  std::ostream& out = output.empty() ? std::cout : file;
  if (chi)
    WriteEquivalentReceptorFile(out, setup, area[0], area[1], area[2], area[3]);
  else
    WritePostFile(out, setup);
  out.flush();
  if (!out) {
    std::cerr << "isolyn-postgen: cannot write " << (output.empty() ? "the output" : output)
              << "\n";
    return 1;
  }
  return 0;
}
