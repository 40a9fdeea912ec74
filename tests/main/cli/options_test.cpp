#include "main/cli/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

bool Parse(std::vector<std::string> args, Options& o, std::string& error) {
  args.insert(args.begin(), "isolyn");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), o, error);
}

std::string Show(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

TEST(Options, TheFirstPlainArgumentIsTheBaseName) {
  struct Case {
    std::vector<std::string> args;
    const char* base_name;
  } cases[] = {
      {{}, ""},
      {{"SITE"}, "SITE"},
      {{"site"}, "site"},
      {{"ABCDEFGHIJKLMNO"}, "ABCDEFGHIJKL"},
      {{"FIRST", "SECOND"}, "FIRST"},
      {{"--drive", "DRIVE", "RUN"}, "RUN"},
      {{"--keys", "k.txt", "--clock", "2026-03-09T10:11:12", "RUN", "--adapter", "ega"}, "RUN"},
      {{"--screen-log", "s.log", "--keys", "k.txt"}, ""},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    ASSERT_TRUE(Parse(c.args, o, error)) << Show(c.args) << ": " << error;
    EXPECT_EQ(o.base_name, c.base_name) << Show(c.args);
  }
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--drive", "DRIVE", "--keys", "k.txt", "--clock", "2026-03-09T10:11:12",
                     "--screen-log", "s.log", "--adapter", "herc"},
                    o, error));
  EXPECT_EQ(o.drive, "DRIVE");
  EXPECT_EQ(o.keys_file, "k.txt");
  EXPECT_EQ(o.clock, "2026-03-09T10:11:12");
  EXPECT_EQ(o.screen_log, "s.log");
  EXPECT_EQ(o.adapter, "herc");
}

TEST(Options, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-"}, "unknown option '-'"},
      {{"--drive"}, "option --drive needs a value"},
      {{"SITE", "--keys"}, "option --keys needs a value"},
      {{"--clock", "2026-02-29T00:00:00"}, "--clock wants YYYY-MM-DDTHH:MM:SS"},
      {{"--clock", "tomorrow"}, "--clock wants YYYY-MM-DDTHH:MM:SS, not 'tomorrow'"},
      {{"--adapter", "mda"}, "unknown adapter 'mda'"},
      {{"--graphics", "ascii"}, "unknown picture protocol 'ascii'"},
      {{"--grid", "A.CHI", "--plot", "A.GRD"}, "only one of --grid, --plot and --export"},
      {{"-o", "out"}, "-o needs one of --grid, --plot or --export"},
      {{"--levels", "1,2,3"}, "--levels needs one of"},
      {{"--plot", "A.GRD", "--levels", "1,2"}, "--levels wants START,END,STEP"},
      {{"--plot", "A.GRD", "--format", "csv"}, "format 'csv' does not go with this command"},
      {{"--export", "A.GRD"}, "--export needs --format"},
      {{"--grid", "A.CHI", "--jobs", "0"}, "--jobs wants a number of threads"},
      {{"--grid", "A.CHI", "--jobs", "2x"}, "--jobs wants a number of threads"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, o, error)) << Show(c.args);
    EXPECT_NE(error.find(c.message), std::string::npos) << Show(c.args) << ": " << error;
  }
}

// Every option has its line in the help, each line fits the 80-column screen, and each option
// as the help shows it is taken by the parser.
TEST(Options, TheHelpListsEveryOptionOnItsOwnLine) {
  struct Case {
    const char* option;
    std::vector<std::string> args;
  } cases[] = {
      {"--drive", {"--drive", "D"}},
      {"--adapter", {"--adapter", "cga320"}},
      {"--graphics", {"--graphics", "sixel"}},
      {"--pages", {"--pages", "P"}},
      {"--keys", {"--keys", "K"}},
      {"--screen-log", {"--screen-log", "S"}},
      {"--clock", {"--clock", "2026-03-09T10:11:12"}},
      {"--grid", {"--grid", "A.CHI"}},
      {"--plot", {"--plot", "A.GRD"}},
      {"--export", {"--export", "A.GRD", "--format", "csv"}},
      {"-o", {"--grid", "A.CHI", "-o", "B.GRD"}},
      {"--hill", {"--plot", "A.GRD", "--hill", "H.PLT"}},
      {"--levels", {"--plot", "A.GRD", "--levels", "0,10,2"}},
      {"--format", {"--plot", "A.GRD", "--format", "svg"}},
      {"--jobs", {"--grid", "A.CHI", "--jobs", "4"}},
      {"--help", {"--help"}},
      {"--version", {"--version"}},
  };
  const std::string help = UsageText();
  std::vector<std::string> lines;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    EXPECT_LT(line.size(), 80u) << line;
    lines.push_back(line);
  }
  for (const Case& c : cases) {
    int found = 0;
    for (const std::string& line : lines)
      if (line.starts_with("  " + std::string(c.option) + " ")) ++found;
    EXPECT_EQ(found, 1) << c.option;
    Options o;
    std::string error;
    EXPECT_TRUE(Parse(c.args, o, error)) << Show(c.args) << ": " << error;
  }
}

}  // namespace
