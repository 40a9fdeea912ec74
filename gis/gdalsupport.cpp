#include "gis/gdalsupport.h"

#include <cpl_error.h>
#include <gdal.h>
#include <stdlib.h>

#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

void StartGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    CPLSetErrorHandler(CPLQuietErrorHandler);
    GDALAllRegister();
  });
}

std::string GdalMessage(const std::string& fallback) {
  std::string message = CPLGetLastErrorMsg();
  CPLErrorReset();
  return message.empty() ? fallback : message;
}

bool ParseCrs(const std::string& text, OGRSpatialReference& srs, std::string& error) {
  StartGdal();
  const char* options[] = {"ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=NO", nullptr};
  CPLErrorReset();
  if (text.empty() || srs.SetFromUserInput(text.c_str(), options) != OGRERR_NONE) {
    error = "'" + text + "' is not a reference system that PROJ knows (" +
            GdalMessage("not an EPSG code, WKT or PROJ string") + ")";
    return false;
  }
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return true;
}

OGRSpatialReference Wgs84() {
  OGRSpatialReference srs;
  srs.importFromEPSG(4326);
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

double NodeX(const HourGridRecord& r, int q) {
  return r.xmin + (r.xmax - r.xmin) * (q - 1.0) / 19.0;
}

double NodeY(const HourGridRecord& r, int rr) {
  return r.ymin + (r.ymax - r.ymin) * (rr - 1.0) / 19.0;
}

StagingDir::~StagingDir() {
  if (dir_.empty()) return;
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

bool StagingDir::Open(const fs::path& out_dir, std::string& error) {
  out_dir_ = out_dir;
  std::string pattern = (out_dir / ".isolyn-gis-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error = out_dir.string() + ": cannot create a staging directory: " +
            std::error_code(errno, std::generic_category()).message();
    return false;
  }
  dir_ = pattern;
  return true;
}

bool StagingDir::Commit(const std::vector<std::string>& names, std::vector<fs::path>& written,
                        std::string& error) {
  for (const std::string& name : names) {
    std::error_code ec;
    fs::rename(dir_ / name, out_dir_ / name, ec);
    if (ec) {
      error = (out_dir_ / name).string() + ": cannot move into place: " + ec.message();
      return false;
    }
    written.push_back(out_dir_ / name);
  }
  return true;
}
