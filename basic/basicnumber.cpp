// A value is held as m x 2^e with a mantissa m of exactly 32 bits (top bit set) or zero, as the
// five bytes hold it: exponent byte e + 160, then m without its top bit.
#include "basic/basicnumber.h"

#include <bit>
#include <cmath>

#include "basic/basicfloat.h"

namespace {

constexpr int kExponentBias = 160;
// Far beyond any five-byte value: a walk past it stops, the number is out of range.
constexpr int kExponentLimit = 100000;

struct MachineValue {
  uint64_t m;  // 0, or 2^31 <= m < 2^32
  int e;
};

// x x 2^e rounded to a 32-bit mantissa, halves up.
MachineValue Round32(uint64_t x, int e) {
  if (x == 0) return {0, 0};
  int n = static_cast<int>(std::bit_width(x));
  if (n > 32) {
    int shift = n - 32;
    uint64_t half = (x >> (shift - 1)) & 1;
    x = (x >> shift) + half;
    e += shift;
    if (x >> 32 != 0) {
      x >>= 1;
      ++e;
    }
  } else {
    x <<= 32 - n;
    e -= 32 - n;
  }
  return {x, e};
}

MachineValue TimesTen(MachineValue v) { return Round32(v.m * 10, v.e); }

// v + digit, for a v that is zero or a whole number.
MachineValue PlusDigit(MachineValue v, int digit) {
  uint64_t d = static_cast<uint64_t>(digit);
  if (v.m == 0) return Round32(d, 0);
  if (v.e >= 0) {
    if (v.e > 30) return v;  // the digit lies below half a unit
    return Round32((v.m << v.e) + d, 0);
  }
  return Round32(v.m + (d << -v.e), v.e);  // a whole number: e >= -31
}

// The quotient's 60 and more bits decide the rounding alone: the remainder behind them is less
// than one of their units, and a half of the 32-bit result is a whole number of them.
MachineValue DividedByTen(MachineValue v) {
  if (v.m == 0) return v;
  return Round32((v.m << 32) / 10, v.e - 32);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Store(MachineValue v, uint8_t* bytes) {
  if (v.m == 0) {
    for (int i = 0; i < 5; ++i) bytes[i] = 0;
    return true;
  }
  int exponent = v.e + kExponentBias;
  if (exponent < 1 || exponent > 255) return false;
  uint32_t mantissa = static_cast<uint32_t>(v.m) - 0x80000000u;
  bytes[0] = static_cast<uint8_t>(exponent);
  bytes[1] = static_cast<uint8_t>(mantissa >> 24);
  bytes[2] = static_cast<uint8_t>(mantissa >> 16);
  bytes[3] = static_cast<uint8_t>(mantissa >> 8);
  bytes[4] = static_cast<uint8_t>(mantissa);
  return true;
}

bool OutsideLimit(MachineValue v) { return v.e > kExponentLimit || v.e < -kExponentLimit; }

}  // namespace

BasicNumberResult ReadBasicNumber(const char* text, size_t length, size_t* consumed,
                                  uint8_t* bytes) {
  size_t i = 0;
  MachineValue v = {0, 0};
  bool digits = false;
  bool tooLarge = false;
  long scale = 0;  // powers of ten to divide by
  while (i < length && IsDigit(text[i])) {
    v = PlusDigit(TimesTen(v), text[i] - '0');
    tooLarge = tooLarge || OutsideLimit(v);
    digits = true;
    ++i;
  }
  if (i < length && text[i] == '.' && (digits || (i + 1 < length && IsDigit(text[i + 1])))) {
    ++i;
    while (i < length && IsDigit(text[i])) {
      v = PlusDigit(TimesTen(v), text[i] - '0');
      tooLarge = tooLarge || OutsideLimit(v);
      ++scale;
      ++i;
    }
    digits = true;
  }
  *consumed = 0;
  if (!digits) return BasicNumberResult::Stored;
  // An exponent: E, an optional sign, at least one digit.
  if (i < length && text[i] == 'E') {
    size_t j = i + 1;
    bool negative = false;
    if (j < length && (text[j] == '+' || text[j] == '-')) {
      negative = text[j] == '-';
      ++j;
    }
    if (j < length && IsDigit(text[j])) {
      long exponent = 0;
      while (j < length && IsDigit(text[j])) {
        if (exponent < kExponentLimit) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      scale += negative ? exponent : -exponent;
      i = j;
    }
  }
  *consumed = i;
  if (tooLarge) return BasicNumberResult::OutOfRange;
  for (; scale > 0 && v.m != 0; --scale) {
    v = DividedByTen(v);
    if (OutsideLimit(v)) return BasicNumberResult::OutOfRange;
  }
  for (; scale < 0 && v.m != 0; ++scale) {
    v = TimesTen(v);
    if (OutsideLimit(v)) return BasicNumberResult::OutOfRange;
  }
  return Store(v, bytes) ? BasicNumberResult::Stored : BasicNumberResult::OutOfRange;
}

namespace {

// `digits` (no trailing zeros) times 10^power as text: fixed-point when the leading digit's
// place lies from 10^-7 to 10^9, else d.dddE<exponent>. Returns the length.
int WriteNumberText(uint64_t digits, int power, char* text) {
  char d[24];
  char* end = WriteDecimalDigits(digits, d);
  int count = static_cast<int>(end - d);
  int lead = power + count - 1;
  char* out = text;
  if (lead >= -7 && lead <= 9) {
    if (power >= 0) {
      for (int i = 0; i < count; ++i) *out++ = d[i];
      for (int i = 0; i < power; ++i) *out++ = '0';
    } else if (lead >= 0) {
      for (int i = 0; i < count; ++i) {
        if (i == lead + 1) *out++ = '.';
        *out++ = d[i];
      }
    } else {
      *out++ = '0';
      *out++ = '.';
      for (int i = 0; i < -lead - 1; ++i) *out++ = '0';
      for (int i = 0; i < count; ++i) *out++ = d[i];
    }
  } else {
    *out++ = d[0];
    if (count > 1) {
      *out++ = '.';
      for (int i = 1; i < count; ++i) *out++ = d[i];
    }
    *out++ = 'E';
    if (lead < 0) *out++ = '-';
    out = WriteDecimalDigits(static_cast<uint64_t>(lead < 0 ? -lead : lead), out);
  }
  *out = '\0';
  return static_cast<int>(out - text);
}

bool SameBytes(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 5; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

int ShortestBasicNumber(const uint8_t* bytes, char* text) {
  if (bytes[0] == 0) {
    if (bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0 || bytes[4] != 0) return 0;
    text[0] = '0';
    text[1] = '\0';
    return 1;
  }
  // A typed number always has the top mantissa bit clear.
  if (bytes[1] >= 0x80) return 0;
  uint64_t mantissa = 0x80000000u | (static_cast<uint64_t>(bytes[1]) << 24) |
                      (static_cast<uint64_t>(bytes[2]) << 16) |
                      (static_cast<uint64_t>(bytes[3]) << 8) | bytes[4];
  // The candidates come from a double (which holds the value exactly); each is read back by the
  // machine's rule, so an approximate guess costs nothing but a wider search.
  double value = std::ldexp(static_cast<double>(mantissa), bytes[0] - kExponentBias);
  int lead = static_cast<int>(std::floor(std::log10(value)));
  // The machine's result for a text of many digits lies some units away from the text's value
  // (each digit and each scaling step rounds), so longer candidates are tried over a wider span.
  for (int significant = 1; significant <= 11; ++significant) {
    int power = lead - significant + 1;
    double scaled = value * std::pow(10.0, -power);
    double nearest = std::floor(scaled + 0.5);
    int span = significant <= 8 ? 2 : 2 + 3 * (significant - 8);
    for (int step = 0; step <= 2 * span; ++step) {
      int offset = step % 2 == 0 ? step / 2 : -(step + 1) / 2;
      double candidate = nearest + offset;
      if (candidate < 1) continue;
      uint64_t digits = static_cast<uint64_t>(candidate);
      int candidatePower = power;
      while (digits % 10 == 0) {
        digits /= 10;
        ++candidatePower;
      }
      char attempt[kBasicNumberTextSize];
      int length = WriteNumberText(digits, candidatePower, attempt);
      uint8_t stored[5];
      size_t consumed = 0;
      if (ReadBasicNumber(attempt, static_cast<size_t>(length), &consumed, stored) ==
              BasicNumberResult::Stored &&
          consumed == static_cast<size_t>(length) && SameBytes(stored, bytes)) {
        for (int i = 0; i <= length; ++i) text[i] = attempt[i];
        return length;
      }
    }
  }
  return 0;
}
