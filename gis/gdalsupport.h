// What the GDAL writers share: GDAL's start, its messages, reference systems and the staging
// directory in which files are written before they get their final names.
#pragma once

#include <ogr_spatialref.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/formats/gridfile.h"

/// Registers GDAL's drivers once and keeps its messages off the terminal (they come back
/// through GdalMessage instead).
void StartGdal();
/// GDAL's last error message, or fallback when it has none.
std::string GdalMessage(const std::string& fallback);

/// Reads a reference system as typed on the command line: an EPSG code, WKT or a PROJ string,
/// never a file or a network address. Axes in x, y (easting, longitude first) order.
bool ParseCrs(const std::string& text, OGRSpatialReference& srs, std::string& error);
/// WGS 84 longitude and latitude, in that order.
OGRSpatialReference Wgs84();

/// World position of node index q (x) or r (y), 1..20, as the batch exports compute it.
double NodeX(const HourGridRecord& record, int q);
double NodeY(const HourGridRecord& record, int r);

/// A private directory inside the output directory. Files are written into it and renamed into
/// the output directory by Commit; whatever is left is removed with the directory.
class StagingDir {
 public:
  StagingDir() = default;
  StagingDir(const StagingDir&) = delete;
  StagingDir& operator=(const StagingDir&) = delete;
  ~StagingDir();

  bool Open(const std::filesystem::path& out_dir, std::string& error);
  /// The staged path of a file that will be called name in the output directory.
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  /// Moves the named staged files into the output directory, in order.
  bool Commit(const std::vector<std::string>& names, std::vector<std::filesystem::path>& written,
              std::string& error);

 private:
  std::filesystem::path out_dir_, dir_;
};
