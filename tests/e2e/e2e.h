// Running the built isolyn headless: a key script, a screen log, a clock that stands still and
// a drive in a temporary directory; the snapshots of the log read back row by row.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

struct Snapshot {
  int number = 0;
  int col = 0, row = 0;
  std::string next;
  std::vector<std::string> text;   // 25 rows of 80 characters
  std::vector<std::string> attrs;  // 25 rows of 160 hex digits

  std::string Cells(int c, int r, int n) const {
    return text[static_cast<std::size_t>(r - 1)].substr(static_cast<std::size_t>(c - 1),
                                                        static_cast<std::size_t>(n));
  }
  int Attr(int c, int r) const {
    return std::stoi(
        attrs[static_cast<std::size_t>(r - 1)].substr(static_cast<std::size_t>(2 * (c - 1)), 2),
        nullptr, 16);
  }
};

struct RunResult {
  int exit_code = -1;
  std::string stdout_text;
  std::string stderr_text;
  std::vector<Snapshot> snapshots;
};

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// Runs isolyn with the key script and the arguments (after the drive, log and clock ones).
  RunResult Run(const std::string& keys, const std::vector<std::string>& args = {},
                const std::string& clock = "2026-03-09T10:11:12");
  void Touch(const std::string& rel);

  std::filesystem::path dir_;
  std::filesystem::path drive_;
};

std::vector<Snapshot> ReadSnapshots(const std::filesystem::path& log);
