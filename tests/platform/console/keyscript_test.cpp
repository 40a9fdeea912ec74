#include "platform/console/keyscript.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/console/textscreen.h"

namespace {

struct Parsed {
  bool ok;
  std::string error;
  std::vector<std::pair<int, int>> keys;  // ch, scan
  std::vector<std::string> tokens;
};

Parsed Parse(std::string_view text) {
  Parsed p;
  std::vector<ScriptKey> keys;
  p.ok = ParseKeyScript(text, keys, p.error);
  for (const ScriptKey& k : keys) {
    p.keys.emplace_back(k.ch, k.scan);
    p.tokens.push_back(k.token);
  }
  return p;
}

using KeyList = std::vector<std::pair<int, int>>;

TEST(KeyScript, Names) {
  struct Case {
    const char* text;
    KeyList keys;
  } cases[] = {
      {"ab", {{'a', 0}, {'b', 0}}},
      {"<Enter>", {{13, 0}}},
      {"<Esc>", {{27, 0}}},
      {"<Backspace><Tab>", {{8, 0}, {9, 0}}},
      {"<Shift+Tab>", {{0, 0x0F}}},
      {"<F1><F10>", {{0, 0x3B}, {0, 0x44}}},
      {"<Shift+F1><Shift+F10>", {{0, 0x54}, {0, 0x5D}}},
      {"<Ctrl+F1><Ctrl+F10>", {{0, 0x5E}, {0, 0x67}}},
      {"<Alt+F1><Alt+F10>", {{0, 0x68}, {0, 0x71}}},
      {"<Up><Down><Left><Right>", {{0, 0x48}, {0, 0x50}, {0, 0x4B}, {0, 0x4D}}},
      {"<Home><End><PgUp><PgDn>", {{0, 0x47}, {0, 0x4F}, {0, 0x49}, {0, 0x51}}},
      {"<Ins><Del>", {{0, 0x52}, {0, 0x53}}},
      {"<Ctrl+Left><Ctrl+Right>", {{0, 0x73}, {0, 0x74}}},
      {"<Ctrl+Home><Ctrl+End>", {{0, 0x77}, {0, 0x75}}},
      {"<Ctrl+PgUp><Ctrl+PgDn>", {{0, 0x84}, {0, 0x76}}},
      {"<Alt+X><Alt+a><Alt+Q>", {{0, 0x2D}, {0, 0x1E}, {0, 0x10}}},
      {"<<", {{'<', 0}}},
      {"<<Esc>", {{'<', 0}, {'E', 0}, {'s', 0}, {'c', 0}, {'>', 0}}},
      {">", {{'>', 0}}},
      {"a\nb\r\nc\r", {{'a', 0}, {'b', 0}, {'c', 0}}},
      {"x\x1a", {{'x', 0}}},
      {"<enter><f10>", {{13, 0}, {0, 0x44}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.text);
    EXPECT_TRUE(p.ok) << c.text << ": " << p.error;
    EXPECT_EQ(p.keys, c.keys) << c.text;
  }
}

TEST(KeyScript, TokensAsWritten) {
  EXPECT_EQ(Parse("a<F10><<").tokens, (std::vector<std::string>{"a", "<F10>", "<<"}));
}

TEST(KeyScript, ErrorsNameThePosition) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"<Foo>", "line 1, column 1: unknown key name <Foo>"},
      {"ab\ncd<F11x>", "line 2, column 3: unknown key name <F11x>"},
      {"\r\n\r\n  <F0>", "line 3, column 3: unknown key name <F0>"},
      {"<F13>", "line 1, column 1: unknown key name <F13>"},
      {"<Alt+!>", "line 1, column 1: unknown key name <Alt+!>"},
      {"<>", "line 1, column 1: unknown key name <>"},
      {"abc<Enter", "line 1, column 4: '<' without a closing '>' (write << for a literal <)"},
      {"<Esc\n>", "line 1, column 1: '<' without a closing '>' (write << for a literal <)"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.text);
    EXPECT_FALSE(p.ok) << c.text;
    EXPECT_EQ(p.error, c.error) << c.text;
  }
}

TEST(KeyScript, ANulByteIsAnError) {
  const Parsed p = Parse(std::string_view("ab\0c", 4));
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.error, "line 1, column 3: a NUL byte is not a key");
}

struct Exhausted : std::runtime_error {
  Exhausted() : std::runtime_error("exhausted") {}
};

class ScriptKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::filesystem::temp_directory_path() /
           ("isolyn-keys-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log_);
  }
  void TearDown() override { std::filesystem::remove(log_); }
  std::unique_ptr<ScriptKeyboard> Make(std::string_view script, bool log = true) {
    std::vector<ScriptKey> keys;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(script, keys, error));
    auto kb = std::make_unique<ScriptKeyboard>(std::move(keys), &screen_, log ? log_.string() : "");
    kb->SetOnExhausted([] { throw Exhausted(); });
    return kb;
  }
  std::vector<std::string> LogLines() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  TextScreen screen_;
  std::filesystem::path log_;
};

TEST_F(ScriptKeyboardTest, ReadsCharactersAndExtendedKeys) {
  auto kb = Make("a<F10>");
  EXPECT_EQ(kb->ReadKey(), 'a');
  EXPECT_EQ(kb->ReadKey(), 0);
  EXPECT_TRUE(kb->KeyPressed());  // the scan code is waiting
  EXPECT_EQ(kb->ReadKey(), 0x44);
  EXPECT_EQ(kb->Remaining(), 0u);
  EXPECT_THROW(kb->ReadKey(), Exhausted);
  EXPECT_THROW(kb->WaitForKey(1000), Exhausted);
}

TEST_F(ScriptKeyboardTest, AKeyIsPressedOnceItWasWaitedFor) {
  auto kb = Make("ab");
  EXPECT_FALSE(kb->KeyPressed());
  kb->WaitForKey(1000);
  EXPECT_TRUE(kb->KeyPressed());
  EXPECT_EQ(kb->ReadKey(), 'a');
  EXPECT_FALSE(kb->KeyPressed());
}

TEST_F(ScriptKeyboardTest, ReadLineDiscardsUpToEnter) {
  auto kb = Make("xy<F3><Enter>z");
  kb->ReadLine();
  EXPECT_EQ(kb->ReadKey(), 'z');
  auto kb2 = Make("abc");
  EXPECT_THROW(kb2->ReadLine(), Exhausted);
}

TEST_F(ScriptKeyboardTest, SnapshotBeforeEveryKeyAndAtTheEnd) {
  auto kb = Make("q<F10>");
  screen_.SetAttr(0x1E);
  screen_.GotoXY(3, 2);
  screen_.Write("hello");
  kb->ReadKey();
  screen_.GotoXY(80, 25);
  kb->ReadKey();
  kb->ReadKey();  // the scan code: no snapshot of its own
  kb->FinalSnapshot();
  kb->FinalSnapshot();  // once only
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u * 51u);
  EXPECT_EQ(lines[0], "=== snapshot 1 cursor 8,2 next q");
  EXPECT_EQ(lines[2], "  hello" + std::string(73, ' '));
  EXPECT_EQ(lines[27].substr(0, 20), "07071e1e1e1e1e070707");
  EXPECT_EQ(lines[27].size(), 160u);
  EXPECT_EQ(lines[51], "=== snapshot 2 cursor 80,25 next <F10>");
  EXPECT_EQ(lines[102], "=== snapshot 3 cursor 80,25 next END");
  for (std::size_t i = 1; i <= 25; ++i) EXPECT_EQ(lines[102 + i].size(), 80u);
}

TEST_F(ScriptKeyboardTest, SnapshotsAppendToTheLog) {
  { std::ofstream(log_) << "earlier\n"; }
  auto kb = Make("a");
  kb->ReadKey();
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "earlier");
}

TEST_F(ScriptKeyboardTest, NoLogNoSnapshots) {
  auto kb = Make("a", false);
  kb->ReadKey();
  kb->FinalSnapshot();
  EXPECT_FALSE(std::filesystem::exists(log_));
}

}  // namespace
