// The Windows side of the exclusive lock: a named kernel mutex per file rather than a lock on
// the file. A byte-range lock on Windows keeps every other handle from reading the range (the
// run itself reads the image through a second handle), and a file that a handle holds open
// cannot be renamed over, which is how the new image takes the old one's place. A mutex is in
// nobody's way but the runs that ask for it, and Windows releases it as "abandoned" when its
// owner dies, so a crashed run never blocks the next one (the image is whole even then: it is
// only ever replaced by a complete new file).
#include <cstdio>
#include <cstring>

#include "hostio/filelock.h"
#include "hostio/names.h"
#include "hostio/text_windows.h"

namespace {

// The folder part of `name` as the system resolves it (links, junctions and drive letters
// followed), with a trailing separator; false when the folder cannot be opened.
bool ResolveFolder(const char* name, wchar_t* folder, DWORD capacity) {
  char folderName[kWidePathCapacity];
  size_t length = static_cast<size_t>(PathFileName(name) - name);
  if (length + 2 >= sizeof folderName) return false;
  std::memcpy(folderName, name, length);
  if (length == 0) folderName[length++] = '.';
  folderName[length] = '\0';
  wchar_t wide[kWidePathCapacity];
  if (!WidenName(folderName, wide, kWidePathCapacity)) return false;
  HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD got = 0;
  if (handle != INVALID_HANDLE_VALUE) {
    got = GetFinalPathNameByHandleW(handle, folder, capacity - 2, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
  }
  if (got == 0 || got >= capacity - 2) {
    // A system that cannot tell the final path: the full path as written.
    got = GetFullPathNameW(wide, capacity - 2, folder, nullptr);
    if (got == 0 || got >= capacity - 2) return false;
  }
  if (folder[got - 1] != L'\\') {
    folder[got++] = L'\\';
    folder[got] = L'\0';
  }
  return true;
}

// The mutex's name: "Global\" (one name for every session of the machine) and a 64-bit hash of
// the file's full path in upper case; a path is too long for a name and may not hold '\'.
bool MakeMutexName(const char* file, wchar_t* mutexName, size_t capacity) {
  wchar_t path[kWidePathCapacity];
  if (!ResolveFolder(file, path, kWidePathCapacity)) return false;
  size_t folderLength = wcslen(path);
  if (!WidenName(PathFileName(file), path + folderLength,
                 static_cast<int>(kWidePathCapacity - folderLength))) {
    return false;
  }
  int length = static_cast<int>(wcslen(path));
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path, length, path, length) == 0) return false;
  unsigned long long hash = 14695981039346656037ull;  // FNV-1a
  for (int i = 0; i < length; ++i) {
    hash ^= static_cast<unsigned short>(path[i]);
    hash *= 1099511628211ull;
  }
  (void)_snwprintf(mutexName, capacity, L"Global\\mztools-lock-%016llx", hash);
  mutexName[capacity - 1] = L'\0';
  return true;
}

}  // namespace

FileLock LockFile(const char* first, const char* /*second*/) {
  wchar_t mutexName[64];
  if (!MakeMutexName(first, mutexName, sizeof mutexName / sizeof mutexName[0])) return kNoLock;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
  if (mutex == nullptr) return kNoLock;
  DWORD waited = WaitForSingleObject(mutex, INFINITE);
  // WAIT_ABANDONED: the owner died holding it; this run owns it now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return kNoLock;
  }
  return reinterpret_cast<FileLock>(mutex);
}

void UnlockFile(FileLock lock) {
  if (lock == kNoLock) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(lock);
  (void)ReleaseMutex(mutex);
  CloseHandle(mutex);
}
