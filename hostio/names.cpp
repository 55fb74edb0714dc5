/*
 * Host-neutral name rules: cutting a path's stem out of its file name, and rewriting a name in
 * place into one Windows can hold. The rewrite works in three passes: forbidden characters, then a
 * device stem, then a trailing dot or blank.
 */
#include "hostio/names.h"

#include <cstring>

namespace {

bool IsBlankOrDot(char c) { return c == '.' || c == ' '; }

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, in any case, over `length` characters.
bool IsDeviceName(const char* name, size_t length) {
  static const char* const kThreeLetters[] = {"CON", "PRN", "AUX", "NUL"};
  static const char* const kNumbered[] = {"COM", "LPT"};
  // Five zeroed bytes hold at most four folded characters; only ASCII letters are folded, so
  // "com1" becomes "COM1" and digits stay.
  char upper[5] = {};
  if (length != 3 && length != 4) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = name[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (length == 3) {
    for (const char* device : kThreeLetters) {
      if (std::memcmp(upper, device, 3) == 0) return true;
    }
    return false;
  }
  for (const char* device : kNumbered) {
    if (std::memcmp(upper, device, 3) == 0 && upper[3] >= '1' && upper[3] <= '9') return true;
  }
  return false;
}

}  // namespace

PathStem PathStemOf(const char* path) {
  const char* name = PathFileName(path);
  const char* dot = std::strrchr(name, '.');
  size_t length = dot == nullptr || dot == name ? std::strlen(name) : static_cast<size_t>(dot - name);
  return PathStem{name, length};
}

void MakeWindowsFileName(char* name) {
  for (char* c = name; *c != '\0'; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || std::strchr("<>:\"/\\|?*", byte) != nullptr) *c = '_';
  }
  size_t length = std::strlen(name);
  const char* dot = std::strchr(name, '.');
  size_t stem = dot == nullptr ? length : static_cast<size_t>(dot - name);
  if (IsDeviceName(name, stem)) {
    // Moving the rest, terminator included, one place right opens a gap behind the stem: "con.txt"
    // becomes "con_.txt". This uses the spare byte the caller must leave.
    std::memmove(name + stem + 1, name + stem, length - stem + 1);
    name[stem] = '_';
    ++length;
  }
  if (length > 0 && IsBlankOrDot(name[length - 1])) name[length - 1] = '_';
}
