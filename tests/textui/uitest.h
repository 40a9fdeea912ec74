// The fixture of the text user interface tests: an 80 x 25 screen model, keys from a key
// script, a clock that stands still at 9 March 2026, 10:11:12, a silent tone and a drive in a
// fresh temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/filesystem.h"
#include "platform/console/keyscript.h"
#include "platform/console/textscreen.h"
#include "platform/console/tone.h"
#include "textui/state.h"

struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("key script ended") {}
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("isolyn-ui-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    fs_ = std::make_unique<FileSystem>(root_);
    Keys("");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  /// Replaces the keyboard by one that plays the script; running out throws ScriptEnded.
  void Keys(const std::string& script) {
    std::vector<ScriptKey> keys;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(script, keys, error)) << error;
    keyboard_ = std::make_unique<ScriptKeyboard>(std::move(keys), &screen_, "");
    keyboard_->SetOnExhausted([] { throw ScriptEnded(); });
    ResetUiState(&screen_, keyboard_.get(), &clock_, &tone_, fs_.get());
  }

  /// The text of columns col..col+n-1 of a row.
  std::string Cells(int col, int row, int n) const {
    return screen_.RowText(row).substr(static_cast<std::size_t>(col - 1),
                                       static_cast<std::size_t>(n));
  }
  std::uint8_t AttrAt(int col, int row) const { return screen_.At(col, row).attr; }

  TextScreen screen_;
  FixedClock clock_{DateTime{2026, 3, 9, 10, 11, 12, 0}};
  SilentTone tone_;
  std::filesystem::path root_;
  std::unique_ptr<FileSystem> fs_;
  std::unique_ptr<ScriptKeyboard> keyboard_;
};
