// RunDeflate: a zlib stream (RFC 1950, 1951) made for page images, which are mostly long runs
// of the background byte: every run of one byte value becomes that byte as a literal and
// copies of it at distance 1, everything else literals, in one block of Huffman codes made
// for them (or of the fixed codes, when those take fewer bits). It never searches for earlier
// matches, so it costs little more than one look at every byte, skipping eight at a time
// through runs of zeros; any inflater reads it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

/// Appends the zlib stream of data (header, one block, Adler-32) to out.
void RunDeflate(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
