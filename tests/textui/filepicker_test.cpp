#include "textui/filepicker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "tests/textui/uitest.h"
#include "textui/fieldeditor.h"
#include "textui/screen.h"

namespace {

struct Pick {
  int result;
  std::string answer;
  int index;
};

class FilePickerTest : public UiTest {
 protected:
  void SetNames(std::initializer_list<std::string> names) {
    count_ = 0;
    list_ = FileNameList{};
    for (const std::string& n : names) list_.names[static_cast<std::size_t>(count_++)] = n;
  }
  void SetNumberedNames(int n) {
    count_ = n;
    list_ = FileNameList{};
    for (int i = 0; i < n; ++i)
      list_.names[static_cast<std::size_t>(i)] = "F" + std::to_string(i + 1) + ".CHI";
  }
  Pick Run(const std::string& keys, std::string_view preselect = "") {
    Keys(keys);
    ui().Answer = "stale";
    int index = -1;
    const int r = FilePicker(count_, list_, preselect, "CHI", index);
    EXPECT_EQ(ui().LastKey, r);
    return {r, ui().Answer.str(), index};
  }
  void Touch(const std::string& rel) {
    std::filesystem::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << "x";
  }
  // Which entry is drawn reversed (the highlight); -1 for none.
  int Highlighted() const {
    for (int row = 10; row <= 21; ++row)
      for (int col = 10; col <= 66; col += 14)
        if (AttrAt(col, row) == 0x70) return (col - 10) / 14 * 12 + (row - 10);
    return -1;
  }

  int count_ = 0;
  FileNameList list_;
};

TEST_F(FilePickerTest, LayoutWithThirteenNames) {
  SetNumberedNames(13);
  Run("<Esc>");
  EXPECT_EQ(Cells(17, 8, 46), "Please highlight a CHI file, then press ENTER:");
  EXPECT_EQ(AttrAt(17, 8), 0x0E);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(Cells(10, 10 + i, 6).substr(0, 2), "F" + std::to_string(i + 1).substr(0, 1));
  EXPECT_EQ(Cells(10, 21, 6), "F12.CH");
  EXPECT_EQ(Cells(24, 10, 6), "F13.CH");
  EXPECT_EQ(AttrAt(24, 10), 0x07);
  EXPECT_EQ(Cells(23, 24, 36), " Esc  - Back      F10  - Exit to Dos");
  EXPECT_EQ(Highlighted(), 0);
  EXPECT_EQ(screen_.WhereX(), 9);  // the answer cell just left of the highlighted name
  EXPECT_EQ(screen_.Attr(), 0x70);
}

TEST_F(FilePickerTest, HeadingColumnForEachLabel) {
  for (const char* label : {"CHI", "GRID", "PLOT"}) {
    Keys("<Esc>");
    int index = 0;
    screen_.Clear();
    FilePicker(0, list_, "", label, index);
    EXPECT_EQ(Cells(17, 8, 19), "Please highlight a ") << label;
    EXPECT_EQ(Cells(16, 8, 1), " ") << label;
  }
}

TEST_F(FilePickerTest, MovesWithThirteenNames) {
  SetNumberedNames(13);
  struct Case {
    const char* keys;
    int index;  // highlighted on return (Esc)
  } cases[] = {
      {"<Esc>", 0},
      {"<Down><Esc>", 1},
      {"<Up><Esc>", 0},
      {"<Right><Esc>", 12},
      {"<Right><Left><Esc>", 0},
      {"<Down><Right><Esc>", 1},  // entry 14 does not exist
      {"<End><Down><Esc>", 12},   // Down on the last entry
      {"<End><Esc>", 12},
      {"<End><Home><Esc>", 0},
      {"<Down><Down><Left><Esc>", 2},
      {"<PgDn><F1><Ins><Esc>", 0},  // other results are ignored
  };
  for (const Case& c : cases) {
    const Pick p = Run(c.keys);
    EXPECT_EQ(p.result, GO_BACK) << c.keys;
    EXPECT_EQ(p.index, c.index) << c.keys;
    EXPECT_EQ(p.answer, "") << c.keys;
    EXPECT_EQ(Highlighted(), c.index) << c.keys;
  }
}

TEST_F(FilePickerTest, UnhighlightsTheEntryItLeaves) {
  SetNumberedNames(13);
  Run("<Down><Down><Esc>");
  EXPECT_EQ(AttrAt(10, 10), 0x07);
  EXPECT_EQ(AttrAt(10, 11), 0x07);
  EXPECT_EQ(AttrAt(10, 12), 0x70);
}

TEST_F(FilePickerTest, Results) {
  SetNames({"ZULU.CHI", "ALPHA.CHI", "SITE.CHI"});
  struct Case {
    const char* keys;
    int result;
    const char* answer;
    int index;
  } cases[] = {
      {"<Enter>", KEY_ENTER, "ZULU.CHI", 0}, {"<Down><Enter>", KEY_ENTER, "ALPHA.CHI", 1},
      {"<Down>q", KEY_CHAR, "q", 1},         {"<Down><F10>", EXIT_TO_DOS, "", 1},
      {"<End><Esc>", GO_BACK, "", 2},
  };
  for (const Case& c : cases) {
    const Pick p = Run(c.keys);
    EXPECT_EQ(p.result, c.result) << c.keys;
    EXPECT_EQ(p.answer, c.answer) << c.keys;
    EXPECT_EQ(p.index, c.index) << c.keys;
  }
}

TEST_F(FilePickerTest, Preselection) {
  struct Case {
    int count;
    const char* preselect;
    int index;
  } cases[] = {
      {3, "SITE", 1},  {3, "site", 2},     {3, "NONE", 2}, {3, "", 0},
      {3, "ALPHA", 0}, {3, "SITE.CHI", 2}, {1, "NONE", 0}, {0, "SITE", 0},
  };
  for (const Case& c : cases) {
    SetNames({"ALPHA.CHI", "SITE.CHI", "ZULU.CHI"});
    count_ = c.count;
    const Pick p = Run("<Esc>", c.preselect);
    EXPECT_EQ(p.index, c.index) << c.preselect << " of " << c.count;
  }
}

TEST_F(FilePickerTest, FirstMatchingBaseNameIsPreselected) {
  SetNames({"RUN.GRD", "SITE.GRD", "SITE.OLD.GRD", "SITE.GRD"});
  EXPECT_EQ(Run("<Esc>", "SITE").index, 1);
}

TEST_F(FilePickerTest, EmptyListEndsOnlyOnEscF10OrACharacter) {
  count_ = 0;
  Pick p = Run("<Enter><Home><End><Up><Down><Left><Right><Esc>");
  EXPECT_EQ(p.result, GO_BACK);
  EXPECT_EQ(p.index, 0);
  EXPECT_EQ(Cells(17, 8, 46), "Please highlight a CHI file, then press ENTER:");
  p = Run("<Enter>x");
  EXPECT_EQ(p.result, KEY_CHAR);
  EXPECT_EQ(p.answer, "x");
  EXPECT_THROW(Run("<Enter>"), ScriptEnded);
}

TEST_F(FilePickerTest, ClockRunsInTheHeader) {
  SetNumberedNames(2);
  Run("<Esc>");
  EXPECT_EQ(Cells(69, 1, 10), " 10:11:12 ");
}

TEST_F(FilePickerTest, MoreThanSixtyNamesScrollTheColumns) {
  SetNumberedNames(85);
  // Entry 85 is in list column 8 (from 1): columns 3..7 of the list are shown.
  Pick p = Run("<End><Esc>");
  EXPECT_EQ(p.index, 84);
  EXPECT_EQ(Cells(66, 10, 12), "F85.CHI     ");
  EXPECT_EQ(AttrAt(66, 10), 0x70);
  EXPECT_EQ(Cells(10, 10, 12), "F37.CHI     ");
  // Back to the first entry scrolls back.
  p = Run("<End><Home><Esc>");
  EXPECT_EQ(p.index, 0);
  EXPECT_EQ(Cells(10, 10, 12), "F1.CHI      ");
  EXPECT_EQ(AttrAt(10, 10), 0x70);
  EXPECT_EQ(Cells(66, 10, 7), "F49.CHI");
  // Right through the columns keeps the highlight on the screen and picks the entry shown.
  p = Run("<Right><Right><Right><Right><Right><Right><Enter>");
  EXPECT_EQ(p.answer, "F73.CHI");
  EXPECT_EQ(Cells(66, 10, 7), "F73.CHI");
  EXPECT_EQ(AttrAt(66, 10), 0x70);
}

TEST_F(FilePickerTest, PreselectionBeyondColumnFiveIsShown) {
  SetNumberedNames(70);
  const Pick p = Run("<Enter>", "F70");
  EXPECT_EQ(p.answer, "F70.CHI");
  EXPECT_EQ(Cells(66, 19, 7), "F70.CHI");  // index 69: row 10 + 69 % 12
}

TEST_F(FilePickerTest, ListFilesInDirectoryOrderCaseInsensitive) {
  for (const char* n : {"ZULU.CHI", "alpha.chi", "Site.Chi", "RUN.GRD", "LONGERNAME12.CHI"})
    Touch(std::string("ZEPH/FILES/") + n);
  std::filesystem::create_directories(root_ / "ZEPH/FILES/DIR.CHI");
  std::vector<std::string> expected;
  for (const auto& e : std::filesystem::directory_iterator(root_ / "ZEPH/FILES")) {
    const std::string n = e.path().filename().string();
    if (e.is_regular_file() && n.size() <= 12 && WildcardMatch("*.CHI", n)) expected.push_back(n);
  }
  ASSERT_EQ(expected.size(), 3u);
  int count = -1;
  FileNameList list;
  ListFiles("\\ZEPH\\FILES\\", "*.CHI", count, list);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(list.names[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]);
  EXPECT_TRUE(list.names[3].empty());
  EXPECT_EQ(list.more, 0);
}

// Only names that the columns show as they are get listed, so that the entry chosen is the
// file opened.
TEST_F(FilePickerTest, ListFilesLeavesOutNamesItCannotShow) {
  struct Case {
    std::string name;
    bool listed;
  } cases[] = {
      {"ABCDEFGH.CHI", true}, {"ABCDEFGHI.CHI", false}, {"caf\xc3\xa9.CHI", true},
      {"A\nB.CHI", false},    {"A\rB.CHI", false},      {"A\tB.CHI", false},
      {"A\x7f.CHI", false},   {"C\\D.CHI", false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root_ / "ZEPH");
    Touch("ZEPH/FILES/" + c.name);
    int count = -1;
    FileNameList list;
    ListFiles("\\ZEPH\\FILES\\", "*.CHI", count, list);
    EXPECT_EQ(count, c.listed ? 1 : 0) << testing::PrintToString(c.name);
    if (c.listed) {
      EXPECT_EQ(list.names[0], c.name);
    }
  }
}

TEST_F(FilePickerTest, ListFilesOfAMissingDirectoryIsEmpty) {
  int count = -1;
  FileNameList list;
  list.names[0] = "old";
  ListFiles("\\ZEPH\\NOWHERE\\", "*.CHI", count, list);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(list.names[0].empty());
}

TEST_F(FilePickerTest, ListFilesKeepsTheFirstHundredAndCountsTheRest) {
  for (int i = 0; i < 104; ++i) Touch("ZEPH/FILES/N" + std::to_string(i) + ".CHI");
  int count = 0;
  FileNameList list;
  ListFiles("\\ZEPH\\FILES\\", "*.CHI", count, list);
  EXPECT_EQ(count, 100);
  EXPECT_EQ(list.more, 4);
  Keys("<Esc>");
  int index = 0;
  FilePicker(count, list, "", "CHI", index);
  EXPECT_NE(screen_.RowText(24).find("4 more not listed"), std::string::npos);
}

// The note of the names not listed stays in the 21 cells right of the key legend, whatever
// the count; nothing spills onto row 25.
TEST_F(FilePickerTest, TheNoteOfNamesNotListedFitsRow24) {
  const struct {
    int more;
    const char* note;
  } cases[] = {
      {4, " 4 more not listed "},
      {999, " 999 more not listed "},
      {1000, " 1000 more "},
      {123456, " 123456 more "},
  };
  for (const auto& c : cases) {
    SetNumberedNames(3);
    list_.more = c.more;
    Run("<Esc>");
    EXPECT_EQ(screen_.RowText(24).substr(59, std::string(c.note).size()), c.note) << c.more;
    EXPECT_EQ(screen_.RowText(24).substr(22, 36), " Esc  - Back      F10  - Exit to Dos") << c.more;
    EXPECT_EQ(screen_.RowText(25), std::string(80, ' ')) << c.more;
  }
}

// A folder that exists but cannot be read (here: no file descriptor left to open it) is said
// to be so where the names would stand, not shown as an empty folder.
TEST_F(FilePickerTest, AFolderThatCannotBeReadIsSaidToBeSo) {
  Touch("ZEPH/FILES/A.CHI");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  int count = -1;
  FileNameList list;
  ListFiles("\\ZEPH\\FILES\\", "*.CHI", count, list);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list.unreadable, "The folder \\ZEPH\\FILES\\ cannot be read: Too many open files");
  count_ = count;
  list_ = list;
  Run("<Esc>");
  EXPECT_EQ(screen_.RowText(10).substr(9, list.unreadable.size()), list.unreadable);
}

}  // namespace
