// The gridding engine: records in file order, the ends of a run, and the same bytes and events
// whatever the number of threads.
#include "main/gridding/gridrun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plotlib/plotlib.h"

namespace fs = std::filesystem;

namespace {

/// A receptor file of `hours` hours of n receptors on a 0..1000 square; hour `bad_hour`
/// (1-based, 0 for none) has every receptor outside the area.
std::string receptor_text(int hours, int n, int bad_hour = 0, const char* area = "0 1000 0 1000") {
  std::ostringstream t;
  t << "5 " << n << "\n" << area << "\n";
  for (int h = 1; h <= hours; ++h) {
    t << "0 1995 7 " << 1 + h / 24 << " " << h % 24 << "\n";
    for (int k = 1; k <= n; ++k) {
      double x = 37.0 * ((k * 7919) % 997) / 997.0 * 27 + (h == bad_hour ? 2000 : 0);
      double y = 1000.0 * ((k * 104729) % 991) / 991.0;
      double z = 50 * std::exp(-((x - 20 * h) * (x - 20 * h) + (y - 500) * (y - 500)) / 1e5);
      t << k << " " << x << " " << y << " " << z << "\n";
    }
  }
  t << "1 1995 7 31 23\n";
  return t.str();
}

struct RunOutput {
  GridRunResult result;
  std::string bytes;
  std::vector<std::string> events;
};

class GridRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlotState();
    // The process id keeps runs of the suite from other build trees off this file.
    path_ = fs::temp_directory_path() /
            ("gridrun_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".GRD");
  }
  void TearDown() override { fs::remove(path_); }

  RunOutput run(const std::string& text, int jobs) {
    RunOutput r;
    std::istringstream in(text);
    GridFileWriter out;
    std::string error;
    EXPECT_TRUE(out.Create(path_, error)) << error;
    GridRunEvents events;
    events.on_header = [&](const HourHeader& h) {
      r.events.push_back("header " + std::to_string(h.flag) + " " + std::to_string(h.day) + " " +
                         std::to_string(h.hour));
    };
    events.on_record = [&](long n) { r.events.push_back("record " + std::to_string(n)); };
    r.result = RunGridding(in, out, jobs, events);
    EXPECT_TRUE(out.Close(error)) << error;
    std::ifstream f(path_, std::ios::binary);
    r.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return r;
  }

  std::vector<HourGridRecord> records(const RunOutput& r) {
    std::istringstream in(r.bytes);
    GridRecordReader reader(in);
    std::vector<HourGridRecord> out;
    HourGridRecord rec;
    while (reader.Next(rec)) out.push_back(rec);
    EXPECT_EQ(reader.PartialRecord(), 0u);
    return out;
  }

  fs::path path_;
};

TEST_F(GridRunTest, ThreeHoursGiveThreeRecordsInFileOrder) {
  std::string text = receptor_text(3, 50);
  RunOutput r = run(text, 1);
  EXPECT_EQ(r.result.outcome, GridOutcome::Completed);
  EXPECT_EQ(r.result.records, 3);
  std::vector<HourGridRecord> recs = records(r);
  ASSERT_EQ(recs.size(), 3u);
  for (int h = 0; h < 3; ++h) {
    EXPECT_EQ(recs[h].year, 1995);
    EXPECT_EQ(recs[h].hour, h + 1);
    EXPECT_EQ(recs[h].xmin, 0);
    EXPECT_EQ(recs[h].ymin, 0);  // the bounds in the record's order: xmin, ymin, xmax, ymax
    EXPECT_EQ(recs[h].xmax, 1000);
    EXPECT_EQ(recs[h].ymax, 1000);
  }
  // The second record holds what barnes gives for the second hour.
  ObsArray x{}, y{}, z{};
  std::istringstream in(text);
  ReceptorReader reader(in);
  ReceptorFileHead head;
  HourHeader hh;
  ASSERT_TRUE(reader.ReadHead(head));
  for (int h = 0; h < 2; ++h)
    ASSERT_TRUE(reader.ReadHourHeader(hh) && reader.ReadReceptors(50, x, y, z));
  Grid g{};
  barnes(x, y, z, 50, g, 0, 0, 1000, 1000, 0.0064);
  EXPECT_EQ(std::memcmp(&g, &recs[1].grid, sizeof g), 0);
  EXPECT_EQ(r.events, (std::vector<std::string>{"header 0 1 1", "record 1", "header 0 1 2",
                                                 "record 2", "header 0 1 3", "record 3",
                                                 "header 1 31 23"}));
}

TEST_F(GridRunTest, EndsOfARun) {
  struct Case {
    const char* what;
    std::string text;
    GridOutcome outcome;
    long records;
    std::string detail;  // status message or input fault
    std::string last_event;
  } cases[] = {
      {"end header first", "1 10\n0 1 0 1\n1 1999 2 3 4\n", GridOutcome::Completed, 0, "",
       "header 1 3 4"},
      {"gridding error at hour 3", receptor_text(4, 20, 3), GridOutcome::GriddingError, 2,
       "no observation inside the grid area", "header 0 1 3"},
      {"bounds the wrong way", receptor_text(2, 20, 0, "1000 0 0 1000"),
       GridOutcome::GriddingError, 0, "one or more lower boundary greater than upper",
       "header 0 1 1"},
      {"bad value in hour 3", [] {
         std::string t = receptor_text(4, 10);
         std::size_t at = t.find("0 1995 7 1 3\n") + 13;
         return t.insert(t.find(' ', t.find(' ', at) + 1) + 1, "x");
       }(),
       GridOutcome::BadInput, 2, "is not a number", "header 0 1 3"},
      {"ends without end header", receptor_text(3, 10).substr(0, receptor_text(3, 10).rfind("1 1995")),
       GridOutcome::BadInput, 3, "the file ends before the end-of-data hour header", "record 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int jobs : {1, 4}) {
      RunOutput r = run(c.text, jobs);
      EXPECT_EQ(r.result.outcome, c.outcome);
      EXPECT_EQ(r.result.records, c.records);
      EXPECT_EQ(r.bytes.size(), c.records * GRID_RECORD_SIZE);
      std::string detail = c.outcome == GridOutcome::BadInput ? r.result.input_error.message
                                                              : r.result.status.message.str();
      EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
      ASSERT_FALSE(r.events.empty());
      EXPECT_EQ(r.events.back(), c.last_event);
      if (c.outcome == GridOutcome::GriddingError) {
        EXPECT_EQ(RoutineStatus().code, 2);  // the caller's status tells the failed hour too
        // the failed hour's header line: two head lines, then n + 1 lines per earlier hour
        EXPECT_EQ(r.result.failed_line, 3 + c.records * 21) << c.what;
      }
    }
  }
}

TEST_F(GridRunTest, ManyThreadsWriteTheBytesOfOne) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"complete", receptor_text(150, 120)},
      {"gridding error late", receptor_text(90, 40, 77)},
      {"cut short", receptor_text(60, 30).substr(0, receptor_text(60, 30).size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutput one = run(c.text, 1);
    for (int jobs : {2, 8, 0}) {
      RunOutput many = run(c.text, jobs);
      EXPECT_EQ(many.result.outcome, one.result.outcome) << jobs;
      EXPECT_EQ(many.result.records, one.result.records) << jobs;
      EXPECT_TRUE(many.bytes == one.bytes) << jobs;
      EXPECT_EQ(many.events, one.events) << jobs;
    }
  }
}

TEST_F(GridRunTest, WriteFailureStopsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string text = receptor_text(3000, 5);  // more than the stream's buffer holds
  std::istringstream in(text);
  GridFileWriter out;
  std::string error;
  ASSERT_TRUE(out.Create("/dev/full", error));
  GridRunResult r = RunGridding(in, out, 3);
  EXPECT_EQ(r.outcome, GridOutcome::WriteError);
  EXPECT_NE(r.write_error.find("/dev/full"), std::string::npos) << r.write_error;
  EXPECT_LT(r.records, 3000);
}

}  // namespace
