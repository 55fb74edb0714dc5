// Decimal text to the five-byte constants of MZ-700 BASIC, as the machine itself converts a
// typed number, and the shortest text that gives a constant back.
#pragma once

#include <cstddef>
#include <cstdint>

enum class BasicNumberResult {
  Stored,      // the five bytes are set
  OutOfRange,  // the value lies beyond what five bytes hold
};

// Reads the number that begins `text`: digits with an optional point and fraction (or a point and
// a fraction), then optionally E, a sign and exponent digits. `*consumed` is the count of
// characters taken (0 when no number begins there; the five bytes are then untouched).
//
// The machine's rule, which real programs bear out: every digit of the mantissa, point left out,
// is taken in turn as value x 10 + digit, each product and each sum rounded to a 32-bit mantissa;
// then the value is divided by ten once for every digit behind the point (multiplied by ten for
// a positive exponent, divided again for a negative one), each quotient rounded to 32 bits. All
// rounding is to nearest, halves up. So 0.01 is stored one unit above the nearest pattern.
BasicNumberResult ReadBasicNumber(const char* text, size_t length, size_t* consumed,
                                  uint8_t* bytes);

// Room a shortest text needs.
constexpr int kBasicNumberTextSize = 32;

// The shortest decimal text that ReadBasicNumber turns into exactly `bytes` (fewest significant
// digits; fixed-point up to 10 digits before or 6 zeros behind the point, else with an
// exponent): written into `text` with an end zero; returns its length, or 0 when no text gives
// these bytes (the machine never stores them from a typed number).
int ShortestBasicNumber(const uint8_t* bytes, char* text);
