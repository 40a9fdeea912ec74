#include "platform/system/filesystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "platform/system/exit.h"

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("isolyn-fs-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void Touch(const std::string& rel) {
    std::filesystem::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << "x";
  }
  std::filesystem::path root_;
};

TEST(Wildcard, Matches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.CHI", "RUN.CHI", true},
      {"*.CHI", "run.chi", true},
      {"*.chi", "Run.Chi", true},
      {"*.CHI", "RUN.CHIX", false},
      {"*.CHI", "RUN.GRD", false},
      {"*.CHI", ".CHI", true},
      {"*.CHI", "A.B.CHI", true},
      {"R?N.*", "RUN.GRD", true},
      {"R?N.*", "RN.GRD", false},
      {"*", "ANY", true},
      {"*.*", "NODOT", true},
      {"", "", true},
      {"", "A", false},
      {"A*B*C", "AXXBYYC", true},
      {"A*B*C", "AXXBYY", false},
      {"**.PLT", "HILL.PLT", true},
      {"?", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FileSystemTest, ResolveMatchesEachComponentWithoutRegardToCase) {
  Touch("zeph/Files/run.chi");
  FileSystem fs(root_);
  EXPECT_EQ(fs.Resolve("\\ZEPH\\FILES\\RUN.CHI"), root_ / "zeph/Files/run.chi");
  EXPECT_EQ(fs.Resolve("\\ZEPH\\FILES\\NEW.GRD"), root_ / "zeph/Files/NEW.GRD");
  EXPECT_EQ(fs.Resolve("\\ZEPH\\TERRAIN\\"), root_ / "zeph/TERRAIN/");
  EXPECT_TRUE(fs.DirectoryExists("\\ZEPH\\FILES\\"));
  EXPECT_FALSE(fs.DirectoryExists("\\ZEPH\\TERRAIN\\"));
}

TEST_F(FileSystemTest, ResolvePrefersTheExactName) {
  Touch("ZEPH/FILES/RUN.CHI");
  Touch("ZEPH/FILES/run.chi");
  FileSystem fs(root_);
  EXPECT_EQ(fs.Resolve("\\ZEPH\\FILES\\run.chi"), root_ / "ZEPH/FILES/run.chi");
  EXPECT_EQ(fs.Resolve("\\ZEPH\\FILES\\RUN.CHI"), root_ / "ZEPH/FILES/RUN.CHI");
}

TEST_F(FileSystemTest, ResolveNeverLeavesTheDrive) {
  FileSystem fs(root_ / "drive");
  for (const char* p : {"\\..\\..\\etc\\passwd", "\\ZEPH\\FILES\\..\\..\\..\\x", "../x",
                        "\\ZEPH\\FILES\\../../../x"}) {
    const std::string resolved = fs.Resolve(p).lexically_normal().string();
    EXPECT_EQ(resolved.rfind((root_ / "drive").string(), 0), 0u) << p << " -> " << resolved;
  }
  EXPECT_EQ(fs.Resolve("\\ZEPH\\.\\FILES\\X"), root_ / "drive/ZEPH/FILES/X");
  EXPECT_EQ(fs.Resolve("\\ZEPH\\FILES\\..\\TERRAIN\\H.PLT"), root_ / "drive/ZEPH/TERRAIN/H.PLT");
}

TEST_F(FileSystemTest, FindFilesGivesRegularFilesInDirectoryOrder) {
  for (const char* n : {"ZULU.CHI", "alpha.chi", "B.GRD", "Mid.Chi"})
    Touch(std::string("ZEPH/FILES/") + n);
  std::filesystem::create_directories(root_ / "ZEPH/FILES/SUB.CHI");
  std::vector<std::string> expected;
  for (const auto& e : std::filesystem::directory_iterator(root_ / "ZEPH/FILES"))
    if (e.is_regular_file() && WildcardMatch("*.CHI", e.path().filename().string()))
      expected.push_back(e.path().filename().string());
  FileSystem fs(root_);
  EXPECT_EQ(fs.FindFiles("\\zeph\\files\\", "*.CHI"), expected);
  EXPECT_EQ(expected.size(), 3u);
  EXPECT_TRUE(fs.FindFiles("\\ZEPH\\MISSING\\", "*.CHI").empty());
}

TEST(Exit, RestoresRunNewestFirstAndOnce) {
  std::vector<int> order;
  AtExitRestore([&] { order.push_back(1); });
  const int id = AtExitRestore([&] { order.push_back(2); });
  AtExitRestore([&] { order.push_back(3); });
  ForgetRestore(id);
  RunRestores();
  RunRestores();
  EXPECT_EQ(order, (std::vector<int>{3, 1}));
}

TEST(Exit, EndProgramRunsTheRestoresAndExits) {
  EXPECT_EXIT(
      {
        AtExitRestore([] { std::fputs("restored\n", stderr); });
        EndProgram(7);
      },
      ::testing::ExitedWithCode(7), "restored");
}

// An object with static storage made before the first step was registered (the terminal is
// one) forgets its step in its destructor, after the list of steps would have been destroyed.
struct ForgetsItsStep {
  int id = 0;
  ~ForgetsItsStep() { ForgetRestore(id); }
};

TEST(Exit, AStepIsForgottenSafelyWhileTheProcessExits) {
  EXPECT_EXIT(
      {
        static ForgetsItsStep holder;
        holder.id = AtExitRestore([] {});
        AtExitRestore([] {});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Exit, FatalSignalsRunTheRestores) {
  EXPECT_EXIT(
      {
        InstallSignalRestores();
        AtExitRestore([] { std::fputs("restored\n", stderr); });
        std::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "restored");
}

}  // namespace
