// The figure's typeface: DejaVu Sans from the system's font directory, through cairo's
// FreeType font face (cairo's own "DejaVu Sans" face when the file cannot be loaded).
#pragma once

#include <string_view>

typedef struct _cairo_font_face cairo_font_face_t;

/// The regular and the bold face, loaded once for the whole program.
cairo_font_face_t* FigureFace(bool bold = false);
/// The advance width of text at size (pixels), and its height above the baseline.
double TextWidth(std::string_view text, double size, bool bold = false);
double CapHeight(double size);
