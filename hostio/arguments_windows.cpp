#include <cstdlib>

#include "hostio/arguments.h"
#include "hostio/text_windows.h"

// The C runtime's own split of the wide command line, the same rules as for main's arguments;
// the name is the runtime's.
extern "C" int __wgetmainargs(  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                              int* startInfo);

void TakeHostArguments(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startInfo = 0;
  if (__wgetmainargs(&count, &wide, &environment, 0, &startInfo) != 0 || wide == nullptr) return;
  // Kept for the whole run, as main's own arguments are.
  char** utf8 = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (utf8 == nullptr) return;
  for (int i = 0; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    utf8[i] = size > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(size))) : nullptr;
    if (utf8[i] == nullptr ||
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8[i], size, nullptr, nullptr) == 0) {
      return;  // the arguments as the system's code page gave them
    }
  }
  *argc = count;
  *argv = utf8;
}
