// The contour-line GIS formats. Every feature is one contour line, a LineString through the
// points where the line crosses the grid's edges (a closed line ends on its first point), with
// the fields level, level_number, record, date, hour, year, month, day and datetime (ISO 8601,
// empty or null when the record's fields are no date):
//   gpkg     one GeoPackage, BASE.gpkg, with the layer contour_lines for all hours, in the
//            grid's reference system (undefined without --crs), and with job.fill the layer
//            contour_bands: one MultiPolygon per band and hour, fields band, lower, upper and
//            the hour's (GDAL sorts each band's rings into polygons and holes);
//   geojson  one FeatureCollection per hour, NAME.geojson, reprojected to WGS 84 longitude and
//            latitude as RFC 7946 asks (with --crs only; without, the hand-written export runs);
//   kmz      one KMZ, BASE.kmz, in WGS 84: doc.kml links one document per hour,
//            layers/NAME.kml, whose lines carry the hour as a KML TimeSpan from the hour's time
//            to an hour later, so that Google Earth's time slider plays the hours; with
//            job.fill the hour's bands come first in its document, filled half see-through.
//            The datetime field is text there. Needs a reference system.
#pragma once

#include <memory>
#include <string>

#include "gis/gisexport.h"

std::unique_ptr<GisWriter> OpenGpkgWriter(const GisJob& job, std::string& error);
std::unique_ptr<GisWriter> OpenGeoJsonWriter(const GisJob& job, std::string& error);
std::unique_ptr<GisWriter> OpenKmzWriter(const GisJob& job, std::string& error);
