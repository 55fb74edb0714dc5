/*
 * Windows answers to the same questions, through names widened by WidenName. Identity opens the
 * name with no access rights and full sharing, so a file that another program holds open can still
 * be checked, and compares the volume serial number with both halves of the file index. Reading
 * opens through OpenSharedForReading and keeps only a duplicated C runtime descriptor. Positioned
 * reads seek first and then read, so they move the descriptor's position.
 */
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "hostio/files.h"
#include "hostio/text_windows.h"

namespace {

// The volume and file index of a regular file; false when there is none under the name.
bool IdentifyRegularFile(const char* name, BY_HANDLE_FILE_INFORMATION* info) {
  wchar_t wide[kWidePathCapacity];
  if (!WidenName(name, wide, kWidePathCapacity)) return false;
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder too, so a folder is opened and then
  // refused by its attribute instead of failing to open.
  HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return known && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool SameExistingFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return IdentifyRegularFile(a, &first) && IdentifyRegularFile(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool FileExists(const char* name) {
  wchar_t wide[kWidePathCapacity];
  return WidenName(name, wide, kWidePathCapacity) && GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

bool IsExistingFile(const char* name) {
  BY_HANDLE_FILE_INFORMATION info;
  return IdentifyRegularFile(name, &info);
}

int OpenReadDescriptor(const char* name, int* failure, int* error) {
  DWORD attributes = 0;
  FILE* file = OpenSharedForReading(name, &attributes);
  if (file == nullptr || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    DWORD code = GetLastError();
    if (file != nullptr) (void)std::fclose(file);
    // Missing is reported only when the open gave no attributes and the error names an absent file
    // or path; a directory maps to EISDIR and every other failure to EACCES.
    bool missing = attributes == 0 && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND);
    *failure = missing ? kReadOpenMissing : kReadOpenUnreadable;
    *error = missing ? ENOENT : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : EACCES;
    return -1;
  }
  // The descriptor outlives the stream that opened it.
  int fd = _dup(_fileno(file));
  (void)std::fclose(file);
  if (fd < 0) {
    *failure = kReadOpenUnreadable;
    *error = errno;
  }
  return fd;
}

int DuplicateDescriptor(int fd) { return _dup(fd); }

long ReadDescriptorAt(int fd, void* to, size_t size, long offset) {
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return _read(fd, to, static_cast<unsigned>(size));
}

void CloseDescriptor(int fd) { (void)_close(fd); }
