#include "plotlib/terrainfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t FIRST_LINE_LENGTH = 80;

bool isblank(char c) {
  return c == ' ' || c == '\t';
}

/// The bytes up to a Ctrl+Z, which ends a DOS text file.
std::string_view textpart(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\x1a'));
}

/// Hands out the lines of a text one by one, counting them.
class LineCursor {
 public:
  explicit LineCursor(std::string_view bytes) : rest_(textpart(bytes)) {}

  /// The next line without its line end; false at the end of the text.
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    std::size_t end = rest_.find('\n');
    line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

/// Reads values from the front of one line.
class ValueReader {
 public:
  explicit ValueReader(std::string_view line) : rest_(line) {}

  /// The next blank-separated word; empty when the line has no more.
  std::string_view word() {
    while (!rest_.empty() && isblank(rest_.front())) rest_.remove_prefix(1);
    std::size_t n = 0;
    while (n < rest_.size() && !isblank(rest_[n])) ++n;
    std::string_view w = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return w;
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

bool parseint(std::string_view w, std::int16_t& value) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  if (w.empty()) return false;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  return ec == std::errc() && p == w.data() + w.size();
}

/// A decimal number with optional sign, fraction and exponent; no inf, nan or hex.
bool parsereal(std::string_view w, double& value) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  if (w.empty()) return false;
  char first = w.front() == '-' && w.size() > 1 ? w[1] : w.front();
  if (!(first == '.' || (first >= '0' && first <= '9'))) return false;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), value, std::chars_format::general);
  return ec == std::errc() && p == w.data() + w.size() && std::isfinite(value);
}

/// The reading state shared by the steps of one file.
struct Reader {
  LineCursor lines;
  TerrainError& error;

  bool fail(std::string what) {
    error.line = lines.number();
    error.what = std::move(what);
    return false;
  }

  bool line(std::string_view& text, std::string_view what) {
    if (lines.next(text)) return true;
    error.line = lines.number() + 1;
    error.what = "the file ends where " + std::string(what) + " should be";
    return false;
  }

  bool skip(std::string_view what) {
    std::string_view text;
    return line(text, what);
  }

  bool integer(ValueReader& values, std::int16_t& value, std::string_view what) {
    std::string_view w = values.word();
    if (w.empty()) return fail(std::string(what) + " is missing");
    if (parseint(w, value)) return true;
    return fail(std::string(what) + " should be a whole number from -32768 to 32767, not '" +
                std::string(w) + "'");
  }

  bool real(ValueReader& values, double& value, std::string_view what) {
    std::string_view w = values.word();
    if (w.empty()) return fail(std::string(what) + " is missing");
    if (parsereal(w, value)) return true;
    return fail(std::string(what) + " should be a number, not '" + std::string(w) + "'");
  }

  bool integerline(std::int16_t& value, std::string_view what) {
    std::string_view text;
    if (!line(text, what)) return false;
    ValueReader values(text);
    return integer(values, value, what);
  }

  bool pointline(TerrainPoint& point) {
    std::string_view text;
    if (!line(text, "a point line (x y)")) return false;
    ValueReader values(text);
    return real(values, point.x, "the x of a point") && real(values, point.y, "the y of a point");
  }
};

bool readtag(Reader& r) {
  std::string_view text;
  if (!r.line(text, "the tag RIDGEX")) return false;
  if (text == TERRAIN_TAG) return true;
  return r.fail("the first line is not RIDGEX: not a terrain plot file");
}

bool readname(Reader& r, TerrainHeader& header) {
  std::string_view text;
  if (!r.line(text, "the line with the plot name")) return false;
  ValueReader values(text);
  std::int16_t unused = 0;
  if (!r.integer(values, unused, "the number before the plot name")) return false;
  header.plotname = std::string(values.rest().substr(0, PLOT_NAME_LENGTH));
  return true;
}

bool readarea(Reader& r, TerrainHeader& header) {
  std::string_view text;
  if (!r.line(text, "the terrain plot area (xmin xmax ymin ymax)")) return false;
  ValueReader values(text);
  return r.real(values, header.xmin, "xmin of the terrain plot area") &&
         r.real(values, header.xmax, "xmax of the terrain plot area") &&
         r.real(values, header.ymin, "ymin of the terrain plot area") &&
         r.real(values, header.ymax, "ymax of the terrain plot area");
}

bool readheader(Reader& r, TerrainHeader& header) {
  if (!readtag(r) || !readname(r, header) || !r.skip("line 3")) return false;
  if (!r.integerline(header.nlines, "the number of outline lines")) return false;
  if (header.nlines < 0) return r.fail("the number of outline lines is negative");
  for (int i = 0; i < header.nlines; ++i) {
    std::int16_t unused = 0;
    if (!r.integerline(unused, "the value for outline line " + std::to_string(i + 1))) return false;
  }
  return readarea(r, header);
}

bool readblock(Reader& r, TerrainOutline& outline) {
  std::int16_t k = 0;
  if (!r.integerline(k, "the point count of an outline line")) return false;
  int drawn = k < 1 ? 1 : k;
  outline.points.clear();
  for (int i = 0; i < drawn; ++i) {
    TerrainPoint p;
    if (!r.pointline(p)) return false;
    outline.points.push_back(p);
  }
  std::int16_t m = 0;
  if (!r.integerline(m, "the count of further points")) return false;
  for (int i = 0; i < m; ++i) {
    TerrainPoint unused;
    if (!r.pointline(unused)) return false;
  }
  return true;
}

}  // namespace

std::string terrainfirstline(std::string_view bytes) {
  LineCursor lines(bytes);
  std::string_view text;
  if (!lines.next(text)) return {};
  return std::string(text.substr(0, FIRST_LINE_LENGTH));
}

bool readterrainheader(std::string_view bytes, TerrainHeader& header, TerrainError& error) {
  Reader r{LineCursor(bytes), error};
  header = TerrainHeader{};
  return readheader(r, header);
}

bool readterrainfile(std::string_view bytes, TerrainFile& file, TerrainError& error) {
  Reader r{LineCursor(bytes), error};
  file = TerrainFile{};
  if (!readheader(r, file.header) || !r.skip("the line after the terrain plot area")) return false;
  for (int i = 0; i < file.header.nlines; ++i) {
    TerrainOutline outline;
    if (!readblock(r, outline)) return false;
    file.outlines.push_back(std::move(outline));
  }
  return true;
}

std::string formatterrainerror(std::string_view name, const TerrainError& error) {
  std::string text(name);
  if (error.line > 0) text += ":" + std::to_string(error.line);
  return text + ": " + error.what;
}

bool readfilebytes(const std::string& path, std::string& bytes, std::string& error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the file's kind is checked at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0)
    why = "cannot open " + path + ": " + std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    why = path + " is a directory, not a file";
  else if (!S_ISREG(st.st_mode))
    why = path + " is not a regular file (a device, FIFO or socket)";
  else if (static_cast<std::uintmax_t>(st.st_size) > TERRAIN_FILE_LIMIT)
    why = path + " is larger than " + std::to_string(TERRAIN_FILE_LIMIT >> 20) + " MB";
  if (!why.empty()) {
    ::close(fd);
    error = why;
    return false;
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > TERRAIN_FILE_LIMIT) {  // the file grew while it was read
      error = path + " is larger than " + std::to_string(TERRAIN_FILE_LIMIT >> 20) + " MB";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  bytes = std::move(text);
  return true;
}

TerrainLoad loadterrainfile(const std::string& path, std::string_view name, TerrainFile& file,
                            std::string& error) {
  std::string bytes;
  if (!readfilebytes(path, bytes, error)) return TerrainLoad::CannotRead;
  TerrainError defect;
  if (terrainfirstline(bytes) != TERRAIN_TAG) {
    defect.line = 1;
    defect.what = "the first line is not RIDGEX: not a terrain plot file";
    error = formatterrainerror(name, defect);
    return TerrainLoad::NotTagged;
  }
  if (!readterrainfile(bytes, file, defect)) {
    error = formatterrainerror(name, defect);
    return TerrainLoad::Damaged;
  }
  return TerrainLoad::Read;
}
