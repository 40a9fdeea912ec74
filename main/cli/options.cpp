#include "main/cli/options.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/system/clock.h"
#include "platform/graphics/graphics.h"

namespace {

bool ParseReal(std::string_view s, double& v) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

bool OneOf(const std::string& v, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (v == n) return true;
  return false;
}

}  // namespace

bool ParseLevels(const std::string& text, double& start, double& end, double& step) {
  std::string_view s = text;
  auto c1 = s.find(',');
  if (c1 == std::string_view::npos) return false;
  auto c2 = s.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return false;
  return ParseReal(s.substr(0, c1), start) && ParseReal(s.substr(c1 + 1, c2 - c1 - 1), end) &&
         ParseReal(s.substr(c2 + 1), step);
}

std::string UsageText() {
  return "Usage: isolyn [OPTIONS] [BASENAME]\n"
         "Grid hourly receptor concentrations and show them as labelled contour pages.\n"
         "\n"
         "Interactive (the text screen):\n"
         "  BASENAME              base name the file lists highlight first, 12 characters\n"
         "  --drive DIR           directory with ZEPH/FILES and ZEPH/TERRAIN (default: .)\n"
         "  --adapter NAME        vga (default), ega, cga, cga320, herc or none\n"
         "  --graphics PROTOCOL   pages in the terminal as kitty, sixel, iterm or symbols\n"
         "  --pages DIR           also write every page shown as a PNG file in DIR\n"
         "  --keys FILE           read the keys from FILE, not the keyboard (no terminal)\n"
         "  --screen-log FILE     log a snapshot of the text screen before each key read\n"
         "  --clock DATETIME      let the clock stand still at YYYY-MM-DDTHH:MM:SS\n"
         "\n"
         "Batch (no text screen):\n"
         "  --grid FILE.CHI       grid a receptor concentration file into a grid file\n"
         "  --plot FILE.GRD       write the contour page of every hour of a grid file\n"
         "  --export FILE.GRD     export a grid file for GIS tools and reports\n"
         "  -o PATH               output file (--grid) or directory (--plot, --export)\n"
         "  --hill FILE.PLT       draw the terrain hill outline on every page (--plot)\n"
         "  --levels S,E,STEP     contour levels from S to E by STEP (default: ten)\n"
         "  --format FMT          png or svg (--plot); csv, asc or geojson (--export)\n"
         "  --jobs N              worker threads for batch work (default: one per core)\n"
         "\n"
         "  --help                show this help and exit\n"
         "  --version             show the version and exit\n"
         "\n"
         "Exit codes: 0 done (Esc at the main menu), 1 F10 or bad input, 2 usage or\n"
         "graphics error, 3 key script ended while a key was awaited.\n";
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  bool have_base = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto batch = [&](BatchMode m) {
      if (o.batch != BatchMode::None) {
        error = "only one of --grid, --plot and --export may be given";
        return false;
      }
      o.batch = m;
      return value(o.input);
    };
    if (a.empty() || a[0] != '-') {
      if (!have_base) o.base_name = a.substr(0, 12);
      have_base = true;
      continue;
    }
    bool ok = true;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--drive") {
      ok = value(o.drive);
    } else if (a == "--keys") {
      ok = value(o.keys_file);
    } else if (a == "--screen-log") {
      ok = value(o.screen_log);
    } else if (a == "--clock") {
      ok = value(o.clock);
      DateTime t;
      if (ok && !ParseDateTime(o.clock.c_str(), t)) {
        error = "--clock wants YYYY-MM-DDTHH:MM:SS, not '" + o.clock + "'";
        ok = false;
      }
    } else if (a == "--adapter") {
      ok = value(o.adapter);
      Adapter ad;
      if (ok && !ParseAdapter(o.adapter, ad)) {
        error = "unknown adapter '" + o.adapter + "' (vga, ega, cga, cga320, herc, none)";
        ok = false;
      }
    } else if (a == "--graphics") {
      ok = value(o.graphics);
      if (ok && !OneOf(o.graphics, {"kitty", "sixel", "iterm", "symbols"})) {
        error = "unknown picture protocol '" + o.graphics + "' (kitty, sixel, iterm, symbols)";
        ok = false;
      }
    } else if (a == "--pages") {
      ok = value(o.pages_dir);
    } else if (a == "--grid") {
      ok = batch(BatchMode::GridFile);
    } else if (a == "--plot") {
      ok = batch(BatchMode::PlotPages);
    } else if (a == "--export") {
      ok = batch(BatchMode::ExportFiles);
    } else if (a == "-o" || a == "--output") {
      ok = value(o.output);
    } else if (a == "--hill") {
      ok = value(o.hill);
    } else if (a == "--levels") {
      ok = value(o.levels);
      double s, e, st;
      if (ok && !ParseLevels(o.levels, s, e, st)) {
        error = "--levels wants START,END,STEP, not '" + o.levels + "'";
        ok = false;
      }
    } else if (a == "--format") {
      ok = value(o.format);
    } else if (a == "--jobs") {
      std::string v;
      ok = value(v);
      if (ok) {
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), o.jobs);
        if (ec != std::errc() || p != v.data() + v.size() || o.jobs < 1 || o.jobs > 1024) {
          error = "--jobs wants a number of threads from 1 to 1024, not '" + v + "'";
          ok = false;
        }
      }
    } else {
      error = "unknown option '" + a + "'";
      ok = false;
    }
    if (!ok) return false;
  }
  if (o.batch == BatchMode::None) {
    for (auto [set, name] : {std::pair{!o.output.empty(), "-o"}, {!o.hill.empty(), "--hill"},
                             {!o.levels.empty(), "--levels"}, {!o.format.empty(), "--format"}}) {
      if (set) {
        error = std::string(name) + " needs one of --grid, --plot or --export";
        return false;
      }
    }
  }
  if (!o.format.empty()) {
    bool ok = (o.batch == BatchMode::PlotPages && OneOf(o.format, {"png", "svg"})) ||
              (o.batch == BatchMode::ExportFiles && OneOf(o.format, {"csv", "asc", "geojson"}));
    if (!ok) {
      error = "format '" + o.format + "' does not go with this command";
      return false;
    }
  }
  if (o.batch == BatchMode::ExportFiles && o.format.empty()) {
    error = "--export needs --format csv, asc or geojson";
    return false;
  }
  return true;
}
