// Paints a figure description through one cairo context, onto the surface the format picks:
// a PNG image, an SVG or a PDF document (one page per figure, or a book of pages). The same
// painting serves every surface; the SVG's texts are written as <text> elements rather than
// as cairo's glyph outlines, so that they stay text in the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "figure/figure.h"

typedef struct _cairo cairo_t;

enum class FigureFormat { Png, Svg, Pdf };

/// Paints f on cr (in f's pixel units); texts false leaves the texts out.
void PaintFigure(cairo_t* cr, const Figure& f, bool texts = true);

/// The SVG <text> elements of f's texts.
std::string SvgTexts(const Figure& f);

/// f painted into a new ARGB image of its size (rows of 0xAARRGGBB words, stride = width);
/// empty when cairo could not paint it (out of memory).
std::vector<std::uint32_t> RenderImage(const Figure& f, int& width, int& height);

/// Writes f to path in format (dpi sets the page size of SVG and PDF: width / dpi inches),
/// through a temporary file renamed to path when complete. False with a message naming the
/// file on failure.
bool WriteFigure(const Figure& f, FigureFormat format, double dpi, const std::string& path,
                 std::string& error);

/// A PDF of several pages, one figure each, all in the size of the first.
class PdfBook {
 public:
  PdfBook();
  ~PdfBook();
  bool Open(const std::string& path, double width, double height, double dpi, std::string& error);
  void Add(const Figure& f);
  bool Close(std::string& error);
  int Pages() const { return pages_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pages_ = 0;
};
