#include "main/cli/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

/// What a reporter prints for the calls, and the exit code it ends with.
std::pair<std::string, int> Reported(const std::function<void(Reporter&)>& calls) {
  std::FILE* f = std::tmpfile();
  Reporter report(f);
  calls(report);
  std::string text(4096, '\0');
  std::rewind(f);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  return {text, report.ExitCode()};
}

TEST(Reporter, EachKindHasItsFormAndItsExitCode) {
  struct Case {
    std::function<void(Reporter&)> calls;
    const char* text;
    int code;
  } cases[] = {
      {[](Reporter&) {}, "", 0},
      {[](Reporter& r) { r.Usage("--levels wants START,END,STEP"); },
       "isolyn: --levels wants START,END,STEP\nTry 'isolyn --help'.\n", 2},
      {[](Reporter& r) { r.Fault("cannot make the directory out"); },
       "isolyn: cannot make the directory out\n", 1},
      {[](Reporter& r) { r.At("RUN.CHI:15", "real number out of range"); },
       "RUN.CHI:15: real number out of range\n", 1},
      {[](Reporter& r) { r.At("RUN.GRD: record 2: not finite"); },
       "RUN.GRD: record 2: not finite\n", 1},
      {[](Reporter& r) { r.Note("constant field"); }, "isolyn: note: constant field\n", 0},
      // A usage error decides the code even after a data fault, and a fault does not lower it.
      {[](Reporter& r) {
         r.Fault("a");
         r.Usage("b");
         r.Fault("c");
       },
       "isolyn: a\nisolyn: b\nTry 'isolyn --help'.\nisolyn: c\n", 2},
  };
  for (const Case& c : cases) {
    auto [text, code] = Reported(c.calls);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(code, c.code) << c.text;
  }
}

}  // namespace
