// The two commands of the main menu.
#pragma once

class ScreenPages;

/// "Grid the data": a receptor file gridded hour by hour into a grid file.
void GridData();
/// "Display contours": the hours of a grid file shown one contour page after the other.
void DisplayContours(ScreenPages& pages);
