// --plot FILE.GRD --style figure: the figures of the chosen hours of a grid file, one file per
// hour in DIR (named as the pages are), or all of them in one PDF book, or one animated GIF.
// Figures are built and drawn in parallel; a book and an animation take them in order. With an
// animation, every figure of the run (the book's too) has the levels of all the chosen hours.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "figure/figurelevels.h"
#include "figure/render.h"
#include "main/formats/gridfile.h"

struct FigureJob {
  std::string input;         // the grid file
  std::string outdir = ".";  // for one file per hour
  FigureFormat format = FigureFormat::Png;
  double width = 1600.0, height = 1200.0;  // pixels
  double dpi = 200.0;                      // pixels per inch of the SVG and PDF page
  bool size_given = false;                 // the animation is 800 x 600 unless a size is given
  bool fill = false;
  std::string units, title;
  std::string hill;       // terrain plot file, or empty
  std::string receptors;  // receptor file, or empty
  LevelChoice levels;
  std::string pdf_book;  // all hours in one PDF, or empty
  std::string animate;   // all hours in one GIF, or empty
  int fps = 4;
  int jobs = 0;                     // worker threads (0: one per core)
  std::vector<std::size_t> chosen;  // record numbers from 0; empty: every record
  /// The records to draw and their file names, when the caller has read (and chosen) them;
  /// empty: the job reads input itself.
  std::vector<HourGridRecord> records;
  std::vector<std::string> names;
};

/// Runs the job; returns the exit code (0 done, 1 bad input or a figure not written).
int RunFigures(const FigureJob& job);
