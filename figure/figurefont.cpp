#include "figure/figurefont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* FONT_DIR = "/usr/share/fonts/truetype/dejavu/";
constexpr double CAP_HEIGHT = 0.729;  // DejaVu Sans: cap height per em

/// One set of the two faces, with scaled fonts of size 1 for measuring. Cairo locks a face
/// while it lays out or draws glyphs with it, so each worker has a set of its own.
struct Faces {
  cairo_font_face_t* face[2] = {nullptr, nullptr};  // regular, bold
  cairo_scaled_font_t* measuring[2] = {nullptr, nullptr};
};

/// The face of the file; when it cannot be loaded cairo's own "DejaVu Sans", or null without
/// fallback (the extra faces of a worker, which can do with the shared ones).
cairo_font_face_t* Load(FT_Library library, const char* file, bool bold, bool fallback) {
  FT_Face face = nullptr;
  std::string path = std::string(FONT_DIR) + file;
  if (library && FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    cairo_font_face_t* f = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_status(f) == CAIRO_STATUS_SUCCESS) return f;
    cairo_font_face_destroy(f);
    FT_Done_Face(face);
  }
  if (!fallback) return nullptr;
  return cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                    bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

cairo_scaled_font_t* Measuring(cairo_font_face_t* face) {
  cairo_matrix_t unit, identity;
  cairo_matrix_init_identity(&unit);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t* f = cairo_scaled_font_create(face, &unit, &identity, options);
  cairo_font_options_destroy(options);
  return f;
}

// The sets of faces and the FreeType library live as long as the program: cairo may use a
// face from any thread at any time until the end. FreeType makes faces one at a time.
struct Pool {
  std::mutex lock;
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<Faces>> all;
  std::vector<Faces*> free;
  Faces* shared = nullptr;  // for threads that hold no lease

  Pool() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    shared = Make(true);
  }
  /// A new set, or null when a face of a worker's own set cannot be loaded.
  Faces* Make(bool fallback) {
    auto f = std::make_unique<Faces>();
    f->face[0] = Load(library, "DejaVuSans.ttf", false, fallback);
    f->face[1] = Load(library, "DejaVuSans-Bold.ttf", true, fallback);
    if (!f->face[0] || !f->face[1]) {
      for (cairo_font_face_t* face : f->face)
        if (face) cairo_font_face_destroy(face);
      return nullptr;
    }
    for (int k = 0; k < 2; ++k) f->measuring[k] = Measuring(f->face[k]);
    all.push_back(std::move(f));
    return all.back().get();
  }
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: cairo holds its faces to the end
  return *pool;
}

thread_local Faces* leased = nullptr;

const Faces& Current() {
  if (leased) return *leased;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return *pool.shared;
}

}  // namespace

FontLease::FontLease() {
  if (leased) return;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  if (pool.free.empty()) {
    leased = pool.Make(false);
  } else {
    leased = pool.free.back();
    pool.free.pop_back();
  }
  held_ = leased != nullptr;
}

FontLease::~FontLease() {
  if (!held_) return;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  pool.free.push_back(leased);
  leased = nullptr;
}

cairo_font_face_t* FigureFace(bool bold) {
  return Current().face[bold ? 1 : 0];
}

double TextWidth(std::string_view text, double size, bool bold) {
  cairo_text_extents_t e;
  std::string s(text);
  cairo_scaled_font_text_extents(Current().measuring[bold ? 1 : 0], s.c_str(), &e);
  return e.x_advance * size;
}

double CapHeight(double size) {
  return CAP_HEIGHT * size;
}
