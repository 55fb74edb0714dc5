// What the programs ask the host about files by name, and the plain descriptors through which
// libsndfile reads a recording. Names are UTF-8 on every host.
#pragma once

#include <cstddef>

// True when both names exist, stand for regular files and are the same file (the same device
// and inode; on Windows the same volume serial number and file index).
bool SameExistingFile(const char* a, const char* b);

// True when something exists under the name.
bool FileExists(const char* name);

// True when `name` is an existing regular file, a symbolic link followed.
bool IsExistingFile(const char* name);

// Why OpenReadDescriptor failed.
enum ReadOpenFailure {
  kReadOpenMissing = 1,   // no such file
  kReadOpenUnreadable,    // a directory, no permission, or another system error
};

// Opens a file for binary reading as a descriptor of the C runtime, not inherited by programs
// this one starts. Returns -1 with `failure` set and `error` an errno value when it cannot.
int OpenReadDescriptor(const char* name, int* failure, int* error);

// A second descriptor for the same open file; -1 when none can be had.
int DuplicateDescriptor(int fd);

// Up to `size` bytes from `offset`; the count read, or -1.
long ReadDescriptorAt(int fd, void* to, size_t size, long offset);

void CloseDescriptor(int fd);
