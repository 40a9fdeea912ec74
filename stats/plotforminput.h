// The hours of a POSTFILE for the statistics. The file is read through ingest: its first pass
// (PrepareForeignFile) has checked every line and chosen the averaging period and source group;
// the second reading is the receptor text that ingest makes of the chosen periods, read as a
// receptor file is. So the statistics take exactly the periods, places and values that --grid
// and --convert take. Lines in messages are the POSTFILE's: a period is named by the line of
// its first row.
#pragma once

#include <istream>
#include <vector>

#include "ingest/receptortext.h"
#include "stats/hourlyinput.h"

class PlotFormInput : public HourlyInput {
 public:
  /// in is the file read afresh from its start; scan and area come from its first pass.
  PlotFormInput(std::istream& in, const PlotScan& scan, const GridArea& area);
  bool ReadPlaces(InputPlaces& places) override;
  bool NextHour(InputHour& hour, std::vector<double>& values) override;
  bool Failed() const override;
  const InputError& Error() const override;

 private:
  long FileLine(long text_line) const;

  const PlotScan& scan_;
  ReceptorTextBuf text_;
  std::istream stream_;
  ReceptorFileInput receptors_;
  mutable InputError error_;
};
