// The plotting module's three entry points for the main program: the start-up (adapter
// detection, tables, label settings), barnes (scattered values to the 20 x 20 grid) and
// contour (one hour drawn as one labelled contour page). Everything else in plotlib is
// called from inside the module. Outcomes are reported through RoutineStatus.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "plotlib/grid.h"
#include "plotlib/routinestatus.h"
#include "plotlib/state.h"

/// Registers the drivers, detects the adapter, fixes aspect, the step tables and the label
/// settings. host.graphics must be set. Ends the program through grcheck on a graphics error.
void plotinit(const PlotHost& host);

/// Two-pass Barnes analysis of observations 1..nobs onto grid over xmin..xmax, ymin..ymax.
/// The arrays are ObsArrays or any others of at least nobs values (at most MAXOBS are used).
/// The work that depends only on the places, the area and d is kept between calls with the
/// very same places and shared by all threads; the grid is the same to the bit either way.
void barnes(std::span<const double> xobs, std::span<const double> yobs,
            std::span<const double> zobs, std::int16_t nobs, Grid& grid, double xmin,
            double ymin, double xmax, double ymax, double d);

/// Whether barnes keeps its place-dependent work between calls (on at start); off makes every
/// call compute everything afresh, for comparisons.
void barnescache(bool on);

/// Draws one page and waits for Enter; see contour.h for the page's parts.
void contour(const Grid& grid, double gx1, double gy1, double gx2, double gy2, double wx1,
             double wy1, double wx2, double wy2, double lower, double upper, double step,
             std::string_view title, std::string_view hillfile);
