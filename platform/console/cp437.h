// Code page 437: the PC's character set. The text screen keeps PC bytes; the terminal shows
// them as the Unicode characters of this table and turns typed Unicode back into them.
#pragma once

#include <cstdint>

/// The Unicode code point of a PC byte (0x00 and the control codes as their PC glyphs).
char32_t Cp437ToUnicode(std::uint8_t byte);
/// The PC byte of a code point; false when code page 437 has no such character.
bool UnicodeToCp437(char32_t code, std::uint8_t& byte);
