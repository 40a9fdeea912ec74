// The graphics check of the plotting module. plotinit (plotlib.h) is the module's start-up.
#pragma once

/// Returns when the graphics library reports no error. Otherwise it leaves graphics mode,
/// writes " *** Graphics error *** " and the library's text for the error on the text screen
/// and ends the program with exit code 2.
void grcheck();

/// The aspect factor of a driver and mode: the frame's width-to-height correction for the
/// mode's pixel shape.
double aspectfor(int driver, int mode);

constexpr int GRAPHICS_ERROR_EXIT = 2;
