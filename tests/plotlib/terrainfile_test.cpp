#include "plotlib/terrainfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Two outline lines: a triangle (k = 3, m = 2) and a single point (k = 1, m = 0).
const std::string GOOD =
    "RIDGEX\n"
    "  7 Hill one\n"
    "whatever\n"
    "2\n"
    "3\n"
    "1\n"
    "0.0 5000.0 -100 4000.5\n"
    "not used\n"
    "3\n"
    "1000 1000\n"
    "2000 1500\n"
    "1500.5 2.5e3\n"
    "2\n"
    "9 9\n"
    "8 8\n"
    "1\n"
    "300 400 trailing words\n"
    "0\n";

std::string Dos(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out + '\x1a';
}

TEST(TerrainFile, ReadsHeaderAndOutlines) {
  for (const std::string& bytes : {GOOD, Dos(GOOD)}) {
    TerrainFile f;
    TerrainError e;
    ASSERT_TRUE(readterrainfile(bytes, f, e)) << e.what;
    EXPECT_EQ(f.header.plotname, " Hill one");
    EXPECT_EQ(f.header.nlines, 2);
    EXPECT_EQ(f.header.xmin, 0.0);
    EXPECT_EQ(f.header.xmax, 5000.0);
    EXPECT_EQ(f.header.ymin, -100.0);
    EXPECT_EQ(f.header.ymax, 4000.5);
    ASSERT_EQ(f.outlines.size(), 2u);
    ASSERT_EQ(f.outlines[0].points.size(), 3u);
    EXPECT_EQ(f.outlines[0].points[2].x, 1500.5);
    EXPECT_EQ(f.outlines[0].points[2].y, 2500.0);
    ASSERT_EQ(f.outlines[1].points.size(), 1u);
    EXPECT_EQ(f.outlines[1].points[0].y, 400.0);
  }
}

TEST(TerrainFile, HeaderAloneNeedsNoOutlines) {
  std::string head = GOOD.substr(0, GOOD.find("not used"));
  TerrainHeader h;
  TerrainError e;
  ASSERT_TRUE(readterrainheader(head, h, e)) << e.what;
  EXPECT_EQ(h.ymax, 4000.5);
}

TEST(TerrainFile, PlotNameIsCutToSixteenAfterTheInteger) {
  std::string bytes = "RIDGEX\n12 ABCDEFGHIJKLMNOPQRST\nx\n0\n0 1 0 1\n\n";
  TerrainFile f;
  TerrainError e;
  ASSERT_TRUE(readterrainfile(bytes, f, e)) << e.what;
  EXPECT_EQ(f.header.plotname, " ABCDEFGHIJKLMNO");
  EXPECT_TRUE(f.outlines.empty());
}

TEST(TerrainFile, PointCountBelowOneStillReadsOnePoint) {
  std::string bytes = "RIDGEX\n1 P\nx\n1\n5\n0 1 0 1\nx\n-4\n0.5 0.25\n0\n";
  TerrainFile f;
  TerrainError e;
  ASSERT_TRUE(readterrainfile(bytes, f, e)) << e.what;
  ASSERT_EQ(f.outlines.size(), 1u);
  ASSERT_EQ(f.outlines[0].points.size(), 1u);
  EXPECT_EQ(f.outlines[0].points[0].x, 0.5);
}

struct Refusal {
  const char* name;
  std::string bytes;
  int line;
  const char* what;  // part of the message
};

TEST(TerrainFile, RefusalsNameTheLine) {
  const Refusal cases[] = {
      {"empty", "", 1, "ends where the tag"},
      {"tag with blank", "RIDGEX \n", 1, "not RIDGEX"},
      {"tag lower case", "ridgex\n", 1, "not RIDGEX"},
      {"text for n", "RIDGEX\n1 P\nx\nfour\n", 4, "'four'"},
      {"n too large", "RIDGEX\n1 P\nx\n40000\n", 4, "-32768 to 32767"},
      {"n negative", "RIDGEX\n1 P\nx\n-1\n", 4, "negative"},
      {"no integer before name", "RIDGEX\nHill\n", 2, "'Hill'"},
      {"short of n lines", "RIDGEX\n1 P\nx\n2\n1\n", 6, "ends where"},
      {"area missing ymax", "RIDGEX\n1 P\nx\n0\n0 1 0\n", 5, "ymax of the terrain plot area"},
      {"area not finite", "RIDGEX\n1 P\nx\n0\n0 1 0 inf\n", 5, "'inf'"},
      {"no block", "RIDGEX\n1 P\nx\n1\n1\n0 1 0 1\nx\n", 8, "ends where the point count"},
      {"short of k points", "RIDGEX\n1 P\nx\n1\n1\n0 1 0 1\nx\n3\n1 1\n2 2\n", 11, "point line"},
      {"text in a point", "RIDGEX\n1 P\nx\n1\n1\n0 1 0 1\nx\n2\n1 1\n2 y\n", 10, "'y'"},
      {"number glued to text", "RIDGEX\n1 P\nx\n1\n1\n0 1 0 1\nx\n1\n1 1x\n", 9, "'1x'"},
      {"missing m", "RIDGEX\n1 P\nx\n1\n1\n0 1 0 1\nx\n1\n1 1\n", 10, "further points"},
      {"short of m points", "RIDGEX\n1 P\nx\n1\n1\n0 1 0 1\nx\n1\n1 1\n2\n3 3\n", 12, "point"},
  };
  for (const Refusal& c : cases) {
    TerrainFile f;
    TerrainError e;
    EXPECT_FALSE(readterrainfile(c.bytes, f, e)) << c.name;
    EXPECT_EQ(e.line, c.line) << c.name << ": " << e.what;
    EXPECT_NE(e.what.find(c.what), std::string::npos) << c.name << ": " << e.what;
  }
}

TEST(TerrainFile, EveryTruncationIsRefusedOrWhole) {
  for (std::size_t n = 0; n < GOOD.size(); ++n) {
    TerrainFile f;
    TerrainError e;
    bool ok = readterrainfile(GOOD.substr(0, n), f, e);
    if (ok)
      EXPECT_EQ(f.outlines.size(), 2u) << n;
    else
      EXPECT_GT(e.line, 0) << n;
  }
}

TEST(TerrainFile, FirstLineAndErrorText) {
  EXPECT_EQ(terrainfirstline("RIDGEX\r\nmore"), "RIDGEX");
  EXPECT_EQ(terrainfirstline("RIDGEX\x1a"), "RIDGEX");
  EXPECT_EQ(terrainfirstline(std::string(100, 'A')).size(), 80u);
  EXPECT_EQ(formatterrainerror("HILL.PLT", {4, "bad"}), "HILL.PLT:4: bad");
  EXPECT_EQ(formatterrainerror("HILL.PLT", {0, "bad"}), "HILL.PLT: bad");
}

// The file is read only when it is a regular file of a sensible size: a FIFO is not waited on,
// a device is not read without end, and each refusal says what is wrong.
TEST(TerrainFile, LoadRefusesWhatIsNotATerrainFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("terrain_load_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "GOOD.PLT", std::ios::binary) << GOOD;
  std::ofstream(dir / "TAG.PLT", std::ios::binary) << "ridgex\n";
  std::ofstream(dir / "CUT.PLT", std::ios::binary) << GOOD.substr(0, 40);
  ASSERT_EQ(::mkfifo((dir / "FIFO.PLT").c_str(), 0600), 0);
  { std::ofstream(dir / "BIG.PLT"); }
  fs::resize_file(dir / "BIG.PLT", TERRAIN_FILE_LIMIT + 1);  // sparse: nothing is written
  struct Case {
    std::string path;
    TerrainLoad load;
    const char* message;
  } cases[] = {
      {(dir / "GOOD.PLT").string(), TerrainLoad::Read, ""},
      {(dir / "TAG.PLT").string(), TerrainLoad::NotTagged, "N:1: the first line is not RIDGEX"},
      {(dir / "CUT.PLT").string(), TerrainLoad::Damaged, "N:7: ymin of the terrain plot area is missing"},
      {(dir / "NONE.PLT").string(), TerrainLoad::CannotRead, "NONE.PLT: No such file"},
      {(dir / "sub").string(), TerrainLoad::CannotRead, "sub is a directory, not a file"},
      {(dir / "FIFO.PLT").string(), TerrainLoad::CannotRead, "FIFO.PLT is not a regular file"},
      {"/dev/zero", TerrainLoad::CannotRead, "/dev/zero is not a regular file"},
      {(dir / "BIG.PLT").string(), TerrainLoad::CannotRead, "BIG.PLT is larger than 64 MB"},
  };
  for (const Case& c : cases) {
    TerrainFile f;
    std::string error;
    EXPECT_EQ(loadterrainfile(c.path, "N", f, error), c.load) << c.path << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.path << ": " << error;
  }
  TerrainFile f;
  std::string error;
  ASSERT_EQ(loadterrainfile((dir / "GOOD.PLT").string(), "N", f, error), TerrainLoad::Read);
  EXPECT_EQ(f.outlines.size(), 2u);
  fs::remove_all(dir);
}

}  // namespace
