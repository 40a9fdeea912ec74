// A deterministic maker of sample POSTFILEs in PLOT form, as the regulatory dispersion models
// write them: hourly 1-HR values of one elevated stack at a Cartesian receptor network plus
// some discrete receptors. It also writes the equivalent receptor file, for the tests that
// check that both give the same grids.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct PostSetup {
  bool predecessor = false;  // the older model's columns: one elevation, no hill or flagpole
  int grid = 14;             // receptors per side of the Cartesian network
  double spacing = 350;      // m between its receptors, from (0, 0)
  int discrete = 12;         // discrete receptors on a ring around the stack
  int hours = 24;
  int year = 1999, month = 12, day = 31;   // date of the first hour (hour 01)
  std::vector<std::string> groups{"ALL"};  // one header block per group, one after another
  bool crlf = false;                       // CR LF line ends
  bool ctrl_z = false;                     // a Ctrl+Z after the last line
};

/// Writes the POSTFILE.
void WritePostFile(std::ostream& out, const PostSetup& setup);
/// Writes the receptor file of the first group's values with the area given.
void WriteEquivalentReceptorFile(std::ostream& out, const PostSetup& setup, double xmin,
                                 double xmax, double ymin, double ymax);
