/*
 * Takes an exclusive flock on the file opened read-only and returns its descriptor only once the
 * name still refers to the locked file, retrying when it was renamed over meanwhile; closing the
 * descriptor releases the lock.
 */
#include "hostio/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool SameFile(const struct stat* a, const struct stat* b) {
  return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

}  // namespace

FileLock LockFile(const char* first, const char* second) {
  for (;;) {
    const char* name = first;
    int fd = open(first, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && second != nullptr) {
      name = second;
      fd = open(second, O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return kNoLock;
    int locked;
    // Retries a wait interrupted by a signal; any other failure gives up with no lock.
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      (void)close(fd);
      return kNoLock;
    }
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) == 0 && stat(name, &named) == 0 && SameFile(&held, &named)) return fd;
    (void)close(fd);  // replaced while this run waited: lock the new file
  }
}

void UnlockFile(FileLock lock) {
  if (lock != kNoLock) (void)close(static_cast<int>(lock));
}
