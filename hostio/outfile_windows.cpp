// The Windows side of the output files. The temporary file is created beside the target under a
// name no other file has; the commit renames it over the target with MoveFileExW, which replaces
// an existing file in one step and, with MOVEFILE_WRITE_THROUGH, returns only once the rename is
// on the disk.
#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "hostio/names.h"
#include "hostio/outfile.h"
#include "hostio/outfile_host.h"
#include "hostio/text_windows.h"

namespace {

constexpr int kTempAttempts = 100;
// Another program (a virus scanner, an indexer) may hold the target open for a moment without
// letting it be replaced; the rename is tried again for about two seconds.
constexpr int kRenameAttempts = 100;
constexpr DWORD kRenamePauseMs = 20;

// Creates a new file under `temp` (the target's folder, a dot, its name and a made-up suffix);
// INVALID_HANDLE_VALUE when none can be made.
HANDLE CreateTempBeside(const char* target, char* temp) {
  size_t dirLength = static_cast<size_t>(PathFileName(target) - target);
  const char* base = target + dirLength;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    unsigned suffix = (GetCurrentProcessId() * 2654435761u) ^ GetTickCount() ^ (++counter * 40503u);
    int written = std::snprintf(temp, kPathCapacity, "%.*s.%s.%06x", static_cast<int>(dirLength),
                                target, base, suffix & 0xFFFFFFu);
    if (written < 0 || written >= kPathCapacity) return INVALID_HANDLE_VALUE;
    wchar_t wide[kWidePathCapacity];
    if (!WidenName(temp, wide, kWidePathCapacity)) return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

void RemoveOutputTemp(const char* temp) {
  wchar_t wide[kWidePathCapacity];
  if (WidenName(temp, wide, kWidePathCapacity)) (void)DeleteFileW(wide);
}

bool RenameOutputOver(const char* temp, const char* target) {
  wchar_t from[kWidePathCapacity];
  wchar_t to[kWidePathCapacity];
  if (!WidenName(temp, from, kWidePathCapacity) || !WidenName(target, to, kWidePathCapacity)) {
    return false;
  }
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return true;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    Sleep(kRenamePauseMs);
  }
  return false;
}

namespace {

// An existing file keeps its name as the folder holds it: Windows finds "MZ700.qd" under
// "MZ700.QD" too, and the rename would otherwise leave the file under the name as given.
void TakeStoredName(OutputFile* out, const wchar_t* wide) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  char stored[MAX_PATH * 4];
  if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, stored, sizeof stored, nullptr, nullptr) == 0) {
    return;
  }
  size_t dirLength = static_cast<size_t>(PathFileName(out->target) - out->target);
  size_t length = std::strlen(stored);
  // Only a name that differs in case is taken over.
  if (length != std::strlen(out->target + dirLength) || dirLength + length >= kPathCapacity ||
      _stricmp(stored, out->target + dirLength) != 0) {
    return;
  }
  std::memcpy(out->target + dirLength, stored, length + 1);
}

}  // namespace

bool OpenOutput(OutputFile* out, const char* name) {
  out->stream = nullptr;
  out->temp[0] = '\0';
  if (!CopyPathText(out->target, name, kPathCapacity)) return false;
  wchar_t wide[kWidePathCapacity];
  if (!WidenName(out->target, wide, kWidePathCapacity)) return false;
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES) TakeStoredName(out, wide);

  HANDLE handle = CreateTempBeside(out->target, out->temp);
  if (handle == INVALID_HANDLE_VALUE) {
    out->temp[0] = '\0';
    return false;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
  } else {
    out->stream = _fdopen(fd, "wb");
    if (out->stream == nullptr) _close(fd);
  }
  if (out->stream == nullptr) {
    RemoveOutputTemp(out->temp);
    out->temp[0] = '\0';
    return false;
  }
  return true;
}

bool SyncOutputStream(FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return FlushFileBuffers(handle) != 0;
}

// Standard output is in text mode, which would turn every LF into CR LF; the bytes go out in
// binary mode, and the text mode comes back for the messages after them.
bool WriteStandardOutputBytes(const void* data, size_t size) {
  if (std::fflush(stdout) != 0) return false;
  int mode = _setmode(_fileno(stdout), _O_BINARY);
  bool written = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
  if (mode != -1) (void)_setmode(_fileno(stdout), mode);
  return written;
}
