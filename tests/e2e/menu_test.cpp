// The main menu, its redraws, the clock and the ways out, run headless.
#include <sys/wait.h>

#include <cstdlib>

#include "tests/e2e/e2e.h"

namespace {

using MenuTest = E2eTest;

// The main menu exactly as it is laid out, in a snapshot taken while it waits for a key.
void ExpectMainMenu(const Snapshot& s, const std::string& date = "03/09/2026",
                    const std::string& clock = "10:11:12") {
  EXPECT_EQ(s.Cells(1, 1, 14), "   " + date + " ");
  for (int c = 4; c <= 13; ++c) EXPECT_EQ(s.Attr(c, 1), 0x07) << c;
  EXPECT_EQ(s.Cells(36, 1, 8), " ISOLYN ");
  for (int c = 36; c <= 43; ++c) EXPECT_EQ(s.Attr(c, 1), 0x0A) << c;
  EXPECT_EQ(s.Cells(69, 1, 10), " " + clock + " ");
  EXPECT_EQ(s.Attr(69, 1), 0x07);
  EXPECT_EQ(s.Cells(23, 5, 35), "Press a number to make a selection:");
  EXPECT_EQ(s.Attr(23, 5), 0x0E);
  EXPECT_EQ(s.Attr(57, 5), 0x0E);
  EXPECT_EQ(s.Cells(30, 9, 19), " 1  - Grid the data");
  EXPECT_EQ(s.Cells(30, 11, 22), " 2  - Display contours");
  for (int row : {9, 11}) {
    for (int c = 30; c <= 32; ++c) EXPECT_EQ(s.Attr(c, row), 0x3F) << c << "," << row;
    EXPECT_EQ(s.Attr(33, row), 0x0F) << row;
    EXPECT_EQ(s.Attr(48, row), 0x0F) << row;
  }
  EXPECT_EQ(s.Cells(23, 24, 36), " Esc  - Back      F10  - Exit to Dos");
  EXPECT_EQ(s.Attr(23, 24), 0x3F);
  EXPECT_EQ(s.Attr(28, 24), 0x07);
  EXPECT_EQ(s.Attr(40, 24), 0x3F);
  EXPECT_EQ(s.Attr(45, 24), 0x07);
  EXPECT_EQ(s.Cells(31, 13, 1), " ");
  EXPECT_EQ(s.Attr(31, 13), 0x07);
  // Everything else is blank.
  for (int row : {2, 3, 4, 6, 7, 8, 10, 12, 13, 14, 20, 23, 25})
    EXPECT_EQ(s.text[static_cast<std::size_t>(row - 1)], std::string(80, ' ')) << "row " << row;
}

TEST_F(MenuTest, EscShowsTheMenuAndExitsWithZero) {
  const RunResult r = Run("<Esc>");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  ASSERT_EQ(r.snapshots.size(), 2u);
  const Snapshot& s = r.snapshots[0];
  EXPECT_EQ(s.number, 1);
  EXPECT_EQ(s.next, "<Esc>");
  EXPECT_EQ(s.col, 31);
  EXPECT_EQ(s.row, 13);
  ExpectMainMenu(s);
  // The menu stays on the screen with the cursor at the answer cell.
  const Snapshot& end = r.snapshots[1];
  EXPECT_EQ(end.number, 2);
  EXPECT_EQ(end.next, "END");
  EXPECT_EQ(end.col, 31);
  EXPECT_EQ(end.row, 13);
  ExpectMainMenu(end);
}

TEST_F(MenuTest, F10ClearsTheScreenAndExitsWithOne) {
  const RunResult r = Run("<F10>");
  EXPECT_EQ(r.exit_code, 1) << r.stderr_text;
  ASSERT_EQ(r.snapshots.size(), 2u);
  ExpectMainMenu(r.snapshots[0]);
  const Snapshot& end = r.snapshots[1];
  EXPECT_EQ(end.next, "END");
  EXPECT_EQ(end.col, 1);
  EXPECT_EQ(end.row, 1);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(end.text[static_cast<std::size_t>(row - 1)], std::string(80, ' ')) << row;
    std::string grey;
    for (int c = 0; c < 80; ++c) grey += "07";
    EXPECT_EQ(end.attrs[static_cast<std::size_t>(row - 1)], grey) << row;
  }
}

TEST_F(MenuTest, OtherKeysRedrawTheMenu) {
  const RunResult r = Run("<Enter>3x<F1><Up><Ins><Ctrl+Left><Alt+X><Esc>");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  const std::vector<std::string> next = {"<Enter>", "3",           "x",       "<F1>",  "<Up>",
                                         "<Ins>",   "<Ctrl+Left>", "<Alt+X>", "<Esc>", "END"};
  ASSERT_EQ(r.snapshots.size(), next.size());
  for (std::size_t i = 0; i < next.size(); ++i) {
    SCOPED_TRACE("snapshot " + std::to_string(i + 1));
    EXPECT_EQ(r.snapshots[i].next, next[i]);
    EXPECT_EQ(r.snapshots[i].number, static_cast<int>(i + 1));
    ExpectMainMenu(r.snapshots[i]);  // "3" and "x" were echoed, then the menu drawn afresh
  }
}

TEST_F(MenuTest, ScriptRunningOutEndsWithThree) {
  const RunResult r = Run("<Enter>");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.stderr_text.find("key script ended while a key was awaited"), std::string::npos)
      << r.stderr_text;
  ASSERT_EQ(r.snapshots.size(), 2u);
  EXPECT_EQ(r.snapshots[1].next, "END");
  ExpectMainMenu(r.snapshots[1]);
}

TEST_F(MenuTest, ScriptErrorsStopBeforeAnythingRuns) {
  struct Case {
    const char* keys;
    const char* message;
  } cases[] = {
      {"1<Escape>", "line 1, column 2: unknown key name <Escape>"},
      {"\n\n<F10", "line 3, column 1: '<' without a closing '>'"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.keys);
    EXPECT_EQ(r.exit_code, 2) << c.keys;
    EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << r.stderr_text;
    EXPECT_TRUE(r.snapshots.empty()) << c.keys;
  }
}

// A later --keys takes the place of the script that Run writes.
TEST_F(MenuTest, AKeyScriptThatCannotBeReadStopsBeforeAnythingRuns) {
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {dir_.string(), "Is a directory"},
      {(dir_ / "missing.txt").string(), "No such file or directory"},
      {"/dev/zero", "larger than 16 MB"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run("<Esc>", {"--keys", c.path});
    EXPECT_EQ(r.exit_code, 2) << c.path;
    EXPECT_NE(r.stderr_text.find(c.path), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << r.stderr_text;
    EXPECT_TRUE(r.snapshots.empty()) << c.path;
  }
}

TEST_F(MenuTest, ClockAndDateFollowTheGivenMoment) {
  const RunResult r = Run("<Esc>", {}, "1999-12-31T23:59:58");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  ASSERT_FALSE(r.snapshots.empty());
  ExpectMainMenu(r.snapshots[0], "12/31/1999", "23:59:58");
}

TEST_F(MenuTest, DosLineEndsAndCtrlZInTheScriptAreIgnored) {
  const RunResult r = Run("3\r\nx\r\n<Esc>\r\n\x1a");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(r.snapshots.size(), 4u);
}

TEST_F(MenuTest, HeadlessRunWritesNothingToStandardOutput) {
  const RunResult r = Run("<Esc>");
  EXPECT_EQ(r.stdout_text, "");
}

}  // namespace

namespace {

TEST_F(E2eTest, AMissingDriveDirectoryIsAUsageError) {
  const RunResult r = Run("<Esc>", {"--drive", (dir_ / "nowhere").string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.stderr_text.find("nowhere does not exist"), std::string::npos) << r.stderr_text;
  EXPECT_TRUE(r.snapshots.empty());
  Touch("plain.txt");
  const RunResult file = Run("<Esc>", {"--drive", (drive_ / "plain.txt").string()});
  EXPECT_EQ(file.exit_code, 2);
  EXPECT_NE(file.stderr_text.find("plain.txt is not a directory"), std::string::npos)
      << file.stderr_text;
}

// A full disk under the screen log: the run says so and does not end with 0.
TEST_F(E2eTest, AScreenLogThatCannotBeWrittenEndsTheRunWithOne) {
  const RunResult r = Run("<Esc>", {"--screen-log", "/dev/full"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("cannot write the screen log /dev/full: No space left on device"),
            std::string::npos)
      << r.stderr_text;
}

}  // namespace

namespace {

TEST_F(E2eTest, AScreenLogWithoutAKeyScriptIsAUsageError) {
  const auto log = dir_ / "alone.log";
  const int code = std::system(
      (std::string(ISOLYN_BINARY) + " --screen-log " + log.string() + " </dev/null >/dev/null 2>&1")
          .c_str());
  ASSERT_TRUE(WIFEXITED(code));
  EXPECT_EQ(WEXITSTATUS(code), 2);
  EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
