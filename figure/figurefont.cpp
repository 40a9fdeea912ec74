#include "figure/figurefont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

namespace {

constexpr const char* FONT_DIR = "/usr/share/fonts/truetype/dejavu/";
constexpr double CAP_HEIGHT = 0.729;  // DejaVu Sans: cap height per em

struct Faces {
  cairo_font_face_t* regular = nullptr;
  cairo_font_face_t* bold = nullptr;
};

cairo_font_face_t* Load(FT_Library library, const char* file, bool bold) {
  FT_Face face = nullptr;
  std::string path = std::string(FONT_DIR) + file;
  if (library && FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    cairo_font_face_t* f = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_status(f) == CAIRO_STATUS_SUCCESS) return f;
    cairo_font_face_destroy(f);
    FT_Done_Face(face);
  }
  return cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                    bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

// The faces and the FreeType library live as long as the program: cairo may use a face from
// any thread at any time until the end.
const Faces& LoadedFaces() {
  static Faces faces;
  static std::once_flag once;
  std::call_once(once, [] {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    faces.regular = Load(library, "DejaVuSans.ttf", false);
    faces.bold = Load(library, "DejaVuSans-Bold.ttf", true);
  });
  return faces;
}

/// This thread's scaled fonts of size 1 for measuring, released when the thread ends.
struct MeasuringFonts {
  cairo_scaled_font_t* fonts[2] = {nullptr, nullptr};
  ~MeasuringFonts() {
    for (cairo_scaled_font_t* f : fonts)
      if (f) cairo_scaled_font_destroy(f);
  }
};

cairo_scaled_font_t* Scaled(bool bold) {
  thread_local MeasuringFonts measuring;
  cairo_scaled_font_t*& f = measuring.fonts[bold ? 1 : 0];
  if (!f) {
    cairo_matrix_t unit, identity;
    cairo_matrix_init_identity(&unit);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    f = cairo_scaled_font_create(FigureFace(bold), &unit, &identity, options);
    cairo_font_options_destroy(options);
  }
  return f;
}

}  // namespace

cairo_font_face_t* FigureFace(bool bold) {
  const Faces& f = LoadedFaces();
  return bold ? f.bold : f.regular;
}

double TextWidth(std::string_view text, double size, bool bold) {
  cairo_text_extents_t e;
  std::string s(text);
  cairo_scaled_font_text_extents(Scaled(bold), s.c_str(), &e);
  return e.x_advance * size;
}

double CapHeight(double size) {
  return CAP_HEIGHT * size;
}
