// The pen that draws contour lines: penup places it, pendown draws a segment from it, and on
// a labelled level every lblgap-th segment of a line is drawn by lblseg as the level's value
// written across the segment, with a gap cut in the line where the text stands. A label whose
// characters would not all stand inside the page's frame (steep segments spread them far
// apart) is left out and its segment drawn as a plain line; the count of segments restarts
// all the same, so the next labels fall where they would. Points come in grid-index units and
// go through mapxy; the pen state is plot().pen.
#pragma once

#include <cstdint>
#include <string>

struct LabelSettings;

void penup(double x, double y);
/// True when the pen's next segment is drawn as the level's label: on a labelled level
/// (lblthis), once lblgap segments have been drawn since the line's start or its last label.
bool labelsnext();
/// Whether level number n (1-based) is labelled: the first and every lblevery-th after it,
/// when labels are on.
bool labelledlevel(const LabelSettings& labels, int n);
void pendown(double x, double y, double level);
/// Draws the segment (x0, y0)-(x1, y1) in pixels with the label of level (or plain, when the
/// label would leave the frame), and restarts the segment count.
void lblseg(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, double level);
/// The label of a level: fixed point with lbldec decimals, at least lblwidth wide, cut to 5.
std::string labeltext(double level);
