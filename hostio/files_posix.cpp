/*
 * POSIX answers to the questions in files.h, built on stat, access, open and pread. Two names are
 * the same file when device and inode match. Read descriptors are opened close-on-exec, and a
 * failure returns -1 with a failure kind and an errno value.
 */
#include "hostio/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool SameExistingFile(const char* a, const char* b) {
  struct stat first;
  struct stat second;
  return stat(a, &first) == 0 && S_ISREG(first.st_mode) && stat(b, &second) == 0 &&
         S_ISREG(second.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool FileExists(const char* name) { return access(name, F_OK) == 0; }

bool IsExistingFile(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

int OpenReadDescriptor(const char* name, int* failure, int* error) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    *failure = errno == ENOENT ? kReadOpenMissing : kReadOpenUnreadable;
    return -1;
  }
  struct stat info;
  bool status = fstat(fd, &info) == 0;
  // open with O_RDONLY can succeed on a directory, so only fstat catches it; that case reports
  // EISDIR, and a failed fstat reports its own errno.
  if (!status || S_ISDIR(info.st_mode)) {
    *error = status ? EISDIR : errno;
    *failure = kReadOpenUnreadable;
    (void)close(fd);
    return -1;
  }
  return fd;
}

int DuplicateDescriptor(int fd) { return dup(fd); }

long ReadDescriptorAt(int fd, void* to, size_t size, long offset) {
  return static_cast<long>(pread(fd, to, size, offset));
}

void CloseDescriptor(int fd) { (void)close(fd); }
