// The gridding engine behind both "Grid the data" and --grid: a receptor file is read hour by
// hour, every hour is gridded by barnes with d = 0.0064 and appended to the grid file as one
// record, up to the end-of-data hour header or the first fault.
//
// The hours are gridded on a pool of worker threads while the calling thread reads the file
// and writes the records in file order. The events reach the caller on its own thread, in the
// order a one-thread run would give them, so the file written and everything shown are the same
// whatever the number of threads.
#pragma once

#include <functional>
#include <istream>
#include <string>

#include "main/formats/gridfile.h"
#include "main/formats/receptorfile.h"
#include "plotlib/routinestatus.h"

constexpr double GRID_RESOLUTION = 0.0064;

struct GridRunEvents {
  /// Every hour header, the end-of-data one included, when the hour's turn comes.
  std::function<void(const HourHeader&)> on_header;
  /// After each record written, with the number written so far.
  std::function<void(long records)> on_record;
};

enum class GridOutcome {
  Completed,      // the end-of-data header was reached
  BadInput,       // input_error tells the line and the fault
  GriddingError,  // barnes failed on an hour; status holds its report
  WriteError,     // the grid file could not be written; write_error names it
};

struct GridRunResult {
  GridOutcome outcome = GridOutcome::Completed;
  long records = 0;
  ReceptorError input_error;
  RoutineStatusRecord status;
  long failed_line = 0;  // line of the hour header of the hour that could not be gridded
  std::string write_error;
};

/// Grids the receptor file read from in into out (already created). jobs is the number of
/// worker threads; 0 takes one per core, 1 does all the work on the calling thread.
GridRunResult RunGridding(std::istream& in, GridFileWriter& out, int jobs,
                          const GridRunEvents& events = {});

/// The number of worker threads that jobs = 0 stands for.
int DefaultJobs();
