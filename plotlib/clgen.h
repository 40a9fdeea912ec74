// Contour levels for one grid: clgen gives either the ten default levels spread from the
// grid's smallest to its largest value, or a stepped series start, start + step, ... of at
// most MAXLEVELS, and tells a grid of one value apart. Outcomes go to RoutineStatus
// (routine "clgen"): 0 normal, 1 the series was cut at MAXLEVELS, 2 no levels.
#pragma once

#include <array>
#include <cstdint>

#include "plotlib/grid.h"
#include "plotlib/state.h"

constexpr int DEFAULT_LEVELS = 10;

/// A negative step asks for the default levels, whatever lower and upper are (provided upper
/// > lower). levels[0..nlevels - 1] are filled in ascending order; the rest stay untouched.
void clgen(const Grid& grid, double lower, double upper, double step,
           std::array<double, MAXLEVELS>& levels, std::int16_t& nlevels, bool& constant);
/// The grid's smallest and largest values.
void minmax(const Grid& grid, double& min, double& max);
