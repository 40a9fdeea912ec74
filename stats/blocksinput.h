// A receptor file read fast: in large blocks, the hours of a block parsed on several threads,
// each by the receptor file's own reader over the bytes of its hours. It takes the file as the
// models write it, each group of values on a line of its own (line 1, line 2, then per hour
// its header line and n receptor lines), which tells where every hour starts without reading
// the values before it. A file that departs from that layout anywhere (a blank line, values
// spread over lines, a Ctrl+Z before the end), or whose reading fails, is not judged here:
// Irregular() becomes true and the caller reads the file again with ReceptorFileInput, which
// gives the exact line and fault. The hours served are exactly those ReceptorFileInput gives.
// While the hours of one block are served, the next block is read and parsed behind them.
#pragma once

#include <cstddef>
#include <istream>
#include <thread>
#include <vector>

#include "stats/hourlyinput.h"

class ReceptorBlocksInput : public HourlyInput {
 public:
  /// block: the bytes read at a time (smaller in tests, to cut hours across blocks).
  ReceptorBlocksInput(std::istream& in, int threads, std::size_t block = DEFAULT_BLOCK);
  static constexpr std::size_t DEFAULT_BLOCK = 32u << 20;
  bool ReadPlaces(InputPlaces& places) override;
  bool NextHour(InputHour& hour, std::vector<double>& values) override;
  bool Failed() const override { return irregular_; }
  const InputError& Error() const override { return error_; }
  /// The file is not read here; read it with ReceptorFileInput.
  bool Irregular() const { return irregular_; }

 private:
  enum class HourState { Values, End, Irregular };
  /// The hours of one block, parsed.
  struct Block {
    std::vector<InputHour> hours;
    std::vector<HourState> states;
    std::vector<double> values;  // hours.size() x n
    bool read = false;           // false: no whole hour, nor an end-of-data header, was left
  };
  bool Fill();
  std::size_t LinesFrom(std::size_t pos, std::size_t count);
  void ReadBlock(Block& block);
  void ReadAhead();
  std::size_t WholeHours(std::vector<std::size_t>& starts) const;
  void ParseHours(const std::vector<std::size_t>& starts, std::size_t first, std::size_t last,
                  Block& block) const;
  bool SetIrregular();

  std::istream* in_;
  int threads_;
  std::size_t block_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // where the unparsed bytes begin
  bool source_done_ = false;
  int n_ = 0;
  std::vector<double> x_, y_;  // the places of the first hour
  long next_line_ = 3;         // the line of the next block's first hour header
  Block current_, next_;       // the block served; the one read behind it
  std::size_t served_ = 0;
  bool ended_ = false, irregular_ = false;
  InputError error_;
  // Reads next_; the only thread that touches the buffer and the reading state while it runs.
  // Last, so that it is joined before the members it uses go.
  std::jthread ahead_;
};
