// The start-up per adapter (driver, mode, aspect, tables, label settings) and grcheck.
#include "plotlib/startup.h"

#include <cmath>

#include "plotfixture.h"

namespace {

struct StartCase {
  Adapter adapter;
  int driver, mode;
  double aspect;
};

class StartupTest : public ::testing::TestWithParam<StartCase> {};

struct StartedModule {
  RecordingGraphics rec;
  std::vector<std::string> written;
  std::vector<int> exits;
  explicit StartedModule(Adapter a) : rec(a) {
    ResetPlotState();
    PlotHost host;
    host.graphics = &rec;
    host.write_line = [this](std::string_view s) { written.emplace_back(s); };
    host.end_program = [this](int code) { exits.push_back(code); };
    plotinit(host);
  }
};

TEST_P(StartupTest, DetectionFixesDriverModeAspectAndTables) {
  const StartCase& c = GetParam();
  StartedModule run(c.adapter);
  EXPECT_EQ(plot().grdriver, c.driver);
  EXPECT_EQ(plot().grmode, c.mode);
  EXPECT_EQ(plot().aspect, c.aspect);
  EXPECT_TRUE(run.written.empty());
  EXPECT_TRUE(run.exits.empty());
  EXPECT_EQ(plot().dqtab, (std::array<std::int16_t, 8>{-1, -1, 0, 1, 1, 1, 0, -1}));
  EXPECT_EQ(plot().drtab, (std::array<std::int16_t, 8>{0, 1, 1, 1, 0, -1, -1, -1}));
  const LabelSettings& l = plot().labels;
  EXPECT_TRUE(l.lblon);
  EXPECT_EQ(l.lblevery, 2);
  EXPECT_EQ(l.lblgap, 9);
  EXPECT_EQ(l.lblwidth, 1);
  EXPECT_EQ(l.lbldec, 1);
  EXPECT_EQ(run.rec.Describe(), "RegisterDriver 7\nRegisterDriver 1\nRegisterDriver 9\n");
}

INSTANTIATE_TEST_SUITE_P(Adapters, StartupTest,
                         ::testing::Values(StartCase{Adapter::Vga, 9, 2, 1.474},
                                           StartCase{Adapter::Ega, 3, 1, 1.46},
                                           StartCase{Adapter::Cga, 1, 4, 7.0 / 3.0},
                                           StartCase{Adapter::Cga320, 1, 0, 7.0 / 6.0},
                                           StartCase{Adapter::Herc, 7, 0, 25.0 / 17.0}));

TEST(StartupFailureTest, NoAdapterEndsTheProgramWithTheTwoLinesAndCode2) {
  StartedModule run(Adapter::None);
  EXPECT_EQ(run.written,
            (std::vector<std::string>{" *** Graphics error *** ", "Graphics hardware not detected"}));
  EXPECT_EQ(run.exits, (std::vector<int>{2}));
  EXPECT_EQ(plot().grresult, GR_NOT_DETECTED);
  ASSERT_FALSE(run.rec.Calls().empty());
  EXPECT_EQ(run.rec.Calls().back().kind, CallKind::CloseGraph) << "graphics mode left first";
}

/// A device on which the CGA driver cannot be registered.
class NoCgaDriver : public RecordingGraphics {
 public:
  NoCgaDriver() : RecordingGraphics(Adapter::Vga) {}
  int RegisterDriver(int driver) override {
    return RecordingGraphics::RegisterDriver(driver == DRIVER_CGA ? -driver : driver);
  }
};

TEST(StartupFailureTest, ADriverThatCannotBeRegisteredIsReportedAtOnce) {
  ResetPlotState();
  NoCgaDriver rec;
  std::vector<std::string> written;
  std::vector<std::string> calls_at_exit;
  PlotHost host;
  host.graphics = &rec;
  host.write_line = [&](std::string_view s) { written.emplace_back(s); };
  host.end_program = [&](int) { calls_at_exit.push_back(rec.Describe()); };
  plotinit(host);
  EXPECT_EQ(written,
            (std::vector<std::string>{" *** Graphics error *** ", "Invalid device driver"}));
  ASSERT_EQ(calls_at_exit.size(), 1u);
  EXPECT_EQ(calls_at_exit[0], "RegisterDriver 7\nRegisterDriver -1\nCloseGraph\n")
      << "the check follows the failed registration, before the next one";
}

TEST(GrcheckTest, ASuccessfulOperationPassesSilentlyAndAFailureIsReported) {
  StartedModule run(Adapter::Vga);
  int d = plot().grdriver, m = plot().grmode;
  run.rec.InitGraph(d, m);
  run.rec.Clear();
  grcheck();
  EXPECT_TRUE(run.written.empty());
  EXPECT_TRUE(run.exits.empty());
  EXPECT_TRUE(run.rec.Calls().empty()) << "nothing drawn, graphics mode kept";
  run.rec.SetColor(99);
  grcheck();
  EXPECT_EQ(run.written, (std::vector<std::string>{" *** Graphics error *** ", "Graphics error"}));
  EXPECT_EQ(run.exits, (std::vector<int>{GRAPHICS_ERROR_EXIT}));
  EXPECT_FALSE(run.rec.Target().Active());
}

TEST(AspectTest, EveryDriverAndModeHasAPositiveFactor) {
  for (int driver = DRIVER_CGA; driver <= DRIVER_PC3270; ++driver) {
    for (int mode = 0; mode <= 5; ++mode) {
      double a = aspectfor(driver, mode);
      EXPECT_TRUE(std::isfinite(a) && a > 0) << driver << "/" << mode;
    }
  }
  // Modes without a factor of their own take their pixel shape on a 4:3 screen.
  EXPECT_DOUBLE_EQ(aspectfor(DRIVER_EGA64, 1), 3.0 * 640 / (4.0 * 350));
  EXPECT_DOUBLE_EQ(aspectfor(DRIVER_MCGA, 5), 1.0);
  EXPECT_DOUBLE_EQ(aspectfor(DRIVER_ATT400, 4), 2.4);
}

}  // namespace
