#include "hostio/text_windows.h"

#include <fcntl.h>
#include <io.h>

bool WidenName(const char* name, wchar_t* wide, int capacity) {
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, capacity);
  return length > 0;
}

FILE* OpenSharedForReading(const char* name, DWORD* attributes) {
  *attributes = 0;
  wchar_t wide[kWidePathCapacity];
  if (!WidenName(name, wide, kWidePathCapacity)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  DWORD found = GetFileAttributesW(wide);
  if (found != INVALID_FILE_ATTRIBUTES) *attributes = found;
  // A directory opens only with backup semantics, which are not asked for: it counts as a file
  // that cannot be opened.
  HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) _close(fd);
  return file;
}
