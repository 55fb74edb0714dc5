// The exact listing: a program as text that the tokenizer turns back into the same bytes, header
// and all, whatever the program holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "basic/tokens.h"

// What the listing shows of a program's lines.
struct ExactListingCounts {
  size_t lines;    // numbered lines
  size_t escaped;  // of them, lines whose code had to be written in escapes
  size_t raw;      // records that do not decode as lines, kept as raw bytes
};

// The listing of an MZF file's header and program (`header` is 128 bytes, or nullptr for bare
// program bytes, which get only the dialect directive), lines ending in CR LF, appended to
// `text`.
ExactListingCounts ListExact(const uint8_t* header, const uint8_t* program, size_t length,
                             BasicDialect dialect, std::string* text);

// The text of one line's stored bytes (without number and end byte), such that the tokenizer
// gives back exactly these bytes. `escaped` tells whether the code needed escapes.
std::string ExactLineText(BasicDialect dialect, const uint8_t* bytes, size_t size, bool* escaped);
