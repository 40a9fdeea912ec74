// The grid-valued GIS formats. Both put the nodes at the pixel centres, with the geotransform of
// the ESRI ASCII grid (origin half a cell west of xmin and north of ymax, rows from north):
//   gtiff   one GeoTIFF per hour, NAME.tif: one band of 64-bit floats, the reference system,
//           and the metadata DATE, HOUR, DATETIME (ISO 8601, absent when no date) and RECORD;
//   netcdf  one CF-1.8 file, BASE.nc, for all hours: concentration(time, y, x) with coordinate
//           variables time (hours since the first hour), y and x (the node positions, rising),
//           and the reference system as the grid_mapping variable.
#pragma once

#include <memory>
#include <string>

#include "gis/gisexport.h"

std::unique_ptr<GisWriter> OpenGtiffWriter(const GisJob& job, std::string& error);
std::unique_ptr<GisWriter> OpenNetcdfWriter(const GisJob& job, std::string& error);
