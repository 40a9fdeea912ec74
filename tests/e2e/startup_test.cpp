// The graphics start-up from the outside: with no graphics adapter the program ends before
// the main menu, with the two error lines on the screen and a failure exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "e2e.h"

namespace {

class StartupE2eTest : public E2eTest {};

TEST_F(StartupE2eTest, NoAdapterEndsAtStartUpWithTheTwoLines) {
  RunResult r = Run("", {"--adapter", "none"});
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_FALSE(r.snapshots.empty());
  const Snapshot& last = r.snapshots.back();
  EXPECT_EQ(last.text[0].substr(0, 24), " *** Graphics error *** ");
  EXPECT_EQ(last.text[1].substr(0, 30), "Graphics hardware not detected");
  for (const Snapshot& s : r.snapshots) {
    for (const std::string& row : s.text)
      EXPECT_EQ(row.find("Grid the data"), std::string::npos) << "the main menu was drawn";
  }
}

TEST_F(StartupE2eTest, EveryAdapterReachesTheMainMenu) {
  for (const char* adapter : {"vga", "ega", "cga", "cga320", "herc"}) {
    RunResult r = Run("<Esc>", {"--adapter", adapter});
    EXPECT_EQ(r.exit_code, 0) << adapter << ": " << r.stderr_text;
    bool menu = false;
    for (const Snapshot& s : r.snapshots)
      for (const std::string& row : s.text) menu = menu || row.find("Grid the data") != std::string::npos;
    EXPECT_TRUE(menu) << adapter;
  }
}

// --help and --version into a full standard output: the text is lost, so the run fails.
TEST(StandardOutputTest, HelpAndVersionIntoAFullOutputFail) {
  for (const char* option : {"--help", "--version"}) {
    const std::string command =
        std::string(ISOLYN_BINARY) + " " + option + " >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << option;
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
    const int fine = std::system((std::string(ISOLYN_BINARY) + " " + option + " >/dev/null").c_str());
    EXPECT_EQ(fine, 0) << option;
  }
}

}  // namespace
