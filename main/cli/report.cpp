#include "main/cli/report.h"

#include <algorithm>

void Reporter::Usage(const std::string& what) {
  Print("isolyn: " + what + "\nTry 'isolyn --help'.\n");
  Raise(EXIT_USAGE);
}

void Reporter::Fault(const std::string& what) {
  Print("isolyn: " + what + "\n");
  Raise(EXIT_BAD_INPUT);
}

void Reporter::At(const std::string& place, const std::string& what) {
  Print(place + ": " + what + "\n");
  Raise(EXIT_BAD_INPUT);
}

void Reporter::At(const std::string& place_and_what) {
  Print(place_and_what + "\n");
  Raise(EXIT_BAD_INPUT);
}

void Reporter::Note(const std::string& what) {
  Print("isolyn: note: " + what + "\n");
}

void Reporter::Print(const std::string& text) {
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

void Reporter::Raise(int code) {
  code_ = std::max(code_, code);
}
