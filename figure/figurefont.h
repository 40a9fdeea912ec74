// The figure's typeface: DejaVu Sans from the system's font directory, through cairo's
// FreeType font face (cairo's own "DejaVu Sans" face when the file cannot be loaded).
#pragma once

#include <string_view>

typedef struct _cairo_font_face cairo_font_face_t;

/// While it lives, this thread measures and draws with faces of its own, so that workers do
/// not wait for one another on cairo's lock of a shared face. Without one a thread uses the
/// faces all such threads share. The faces go back to a pool for the next worker.
class FontLease {
 public:
  FontLease();
  ~FontLease();
  FontLease(const FontLease&) = delete;
  FontLease& operator=(const FontLease&) = delete;

 private:
  bool held_ = false;
};

/// The regular or the bold face of this thread.
cairo_font_face_t* FigureFace(bool bold = false);
/// The advance width of text at size (pixels), and its height above the baseline.
double TextWidth(std::string_view text, double size, bool bold = false);
double CapHeight(double size);
