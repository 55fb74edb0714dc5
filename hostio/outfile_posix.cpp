#include "hostio/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "hostio/outfile_host.h"

namespace {

constexpr int kMaxLinkHops = 40;

// Length of the directory part of a path, including its last slash (0 for a bare name).
size_t DirectoryLength(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

// Follows symbolic links at `name` to the file that a write through the name would reach.
bool ResolveTarget(const char* name, char* target) {
  if (!CopyPathText(target, name, kPathCapacity)) return false;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(target, &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char link[kPathCapacity];
    ssize_t length = readlink(target, link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    if (link[0] == '/') {
      std::memcpy(target, link, static_cast<size_t>(length) + 1);
      continue;
    }
    size_t dirLength = DirectoryLength(target);
    if (dirLength + static_cast<size_t>(length) >= kPathCapacity) return false;
    std::memcpy(target + dirLength, link, static_cast<size_t>(length) + 1);
  }
  return false;  // a loop of links
}

// A new file's mode: read and write for all as the process's mask allows, and always for the
// owner. A mask that took the owner's own bits away (the web build's C library starts with
// 0777) would leave a file that the owner's next run can neither read nor replace.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return (0666 & ~mask) | 0600;
}

}  // namespace

bool OpenOutput(OutputFile* out, const char* name) {
  out->stream = nullptr;
  out->temp[0] = '\0';
  if (!ResolveTarget(name, out->target)) return false;

  mode_t mode = NewFileMode();
  struct stat info;
  if (stat(out->target, &info) == 0) {
    if (S_ISDIR(info.st_mode) || access(out->target, W_OK) != 0) return false;
    mode = info.st_mode & 07777;
  }

  size_t dirLength = DirectoryLength(out->target);
  const char* base = out->target + dirLength;
  static const char kSuffix[] = ".XXXXXX";
  if (dirLength + 1 + std::strlen(base) + sizeof kSuffix > kPathCapacity) return false;
  std::memcpy(out->temp, out->target, dirLength);
  out->temp[dirLength] = '.';
  std::strcpy(out->temp + dirLength + 1, base);
  std::strcat(out->temp, kSuffix);

  int fd = mkstemp(out->temp);
  if (fd < 0) {
    out->temp[0] = '\0';
    return false;
  }
  fchmod(fd, mode);
  out->stream = fdopen(fd, "wb");
  if (out->stream == nullptr) {
    close(fd);
    unlink(out->temp);
    out->temp[0] = '\0';
    return false;
  }
  return true;
}

bool SyncOutputStream(FILE* stream) { return fsync(fileno(stream)) == 0; }

bool RenameOutputOver(const char* temp, const char* target) {
  return std::rename(temp, target) == 0;
}

void RemoveOutputTemp(const char* temp) { unlink(temp); }

bool WriteStandardOutputBytes(const void* data, size_t size) {
  return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}
