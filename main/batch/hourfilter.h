// --hours for the batch commands that read a grid file: keeps the chosen records.
#pragma once

#include <string>
#include <vector>

#include "main/cli/options.h"
#include "main/cli/report.h"
#include "main/formats/gridfile.h"

/// Keeps the records that options.hours chooses (all of them when it is not given), and with
/// them their names (when names holds one per record) and their numbers in the file, from 1.
/// When the file holds records and none is chosen, reports what the file holds and returns
/// false.
bool SelectHours(Reporter& report, const Options& options, std::vector<HourGridRecord>& records,
                 std::vector<std::string>& names, std::vector<long>& numbers);
