// The terrain plot file: a text file written by the terrain program, read here from its bytes
// (loadterrainfile, used by hillplot and the pages of both commands, and the fuzz target share
// this reader).
//
// Layout, lines numbered from 1, n the number of outline lines:
//   1             the tag "RIDGEX", alone on the line
//   2             an integer (not used), then the plot name: the rest of the line, first 16
//                 characters, counted from the character right after the integer
//   3             not used
//   4             n
//   5 .. 4 + n    one integer each (read, not used)
//   5 + n         xmin xmax ymin ymax of the terrain plot area
//   6 + n         not used
//   from 7 + n    n outline blocks:
//                   k; then k point lines "x y" (at least one, also when k < 1);
//                   then m; then m point lines that are read and not drawn.
// Values are separated by blanks (or tabs); whatever follows the last value of a line is
// ignored. Integers must fit in 16 bits. CR LF line ends and a Ctrl+Z end-of-file mark read as
// Unix line ends. A defect is reported with the line it was found on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::string_view TERRAIN_TAG = "RIDGEX";
constexpr std::size_t PLOT_NAME_LENGTH = 16;

struct TerrainPoint {
  double x = 0.0;
  double y = 0.0;
};

struct TerrainHeader {
  std::string plotname;  // as read, blanks kept, at most 16 characters
  std::int16_t nlines = 0;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};

/// One outline line: the k points that are drawn (one when k < 1).
struct TerrainOutline {
  std::vector<TerrainPoint> points;
};

struct TerrainFile {
  TerrainHeader header;
  std::vector<TerrainOutline> outlines;
};

struct TerrainError {
  int line = 0;  // 1-based line of the defect (0: not tied to a line)
  std::string what;
};

/// The first line of a file's bytes (line end and Ctrl+Z removed), at most 80 characters.
std::string terrainfirstline(std::string_view bytes);
/// Reads lines 1 to 5 + n: tag, plot name, n and the terrain plot area.
bool readterrainheader(std::string_view bytes, TerrainHeader& header, TerrainError& error);
/// Reads the whole file: the header and all n outline blocks.
bool readterrainfile(std::string_view bytes, TerrainFile& file, TerrainError& error);
/// "NAME:LINE: what" (or "NAME: what" without a line).
std::string formatterrainerror(std::string_view name, const TerrainError& error);
/// The largest terrain plot file read (a file of 32767 outline lines of a few points each is a
/// fraction of it); a larger file is refused before it is read.
constexpr std::size_t TERRAIN_FILE_LIMIT = 64u << 20;

/// Reads a whole regular file of at most TERRAIN_FILE_LIMIT bytes into bytes; false with a
/// message naming it when that fails. A directory, a FIFO or a device is refused without
/// waiting on it or reading it.
bool readfilebytes(const std::string& path, std::string& bytes, std::string& error);

/// The outcome of loadterrainfile.
enum class TerrainLoad { Read, CannotRead, NotTagged, Damaged };
/// Reads and checks the terrain plot file at path: the one reading of the file for the title,
/// the window and the outlines. name stands for the file in the message of a defect
/// ("NAME:LINE: what"); a file that cannot be read is named by path.
TerrainLoad loadterrainfile(const std::string& path, std::string_view name, TerrainFile& file,
                            std::string& error);
