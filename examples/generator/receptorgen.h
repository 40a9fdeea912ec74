// A deterministic maker of realistic receptor concentration files: the ground-level plume of
// one elevated stack over a polar receptor network, with the wind turning and changing speed
// hour by hour. Used for the sample data and by the benchmarks.
#pragma once

#include <ostream>

struct PlumeSetup {
  int receptors = 252;          // 1..300, laid out in rings of 36 around the stack
  int hours = 24;
  int year = 1991, month = 1, day = 15;  // date of the first hour (hour 1)
  double xmin = 0, xmax = 5000, ymin = 0, ymax = 5000;
  double stack_x = 2000, stack_y = 2200;
  double stack_height = 60;     // effective release height, m
  double emission = 100;        // g/s
};

/// Writes the whole file, the end-of-data header included.
void WriteReceptorFile(std::ostream& out, const PlumeSetup& setup);
