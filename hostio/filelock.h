// Runs that read a file, change it and write it back take turns through an exclusive lock.
#pragma once

#include <cstdint>

// A held lock: a descriptor on Linux, a mutex handle on Windows; kNoLock for none.
using FileLock = intptr_t;
constexpr FileLock kNoLock = -1;

// Locks the file under `first`, or under `second` when `first` cannot be opened (nullptr for
// none), and holds the lock until UnlockFile. Each run holds it from before it reads the file
// until its new file has been renamed over the old one.
//
// On Linux the lock is flock on the file itself. A run that waited for the lock holds it on the
// file that was replaced meanwhile; it sees that the name now stands for another file and locks
// that one, so it reads what the run before it wrote. Returns kNoLock when nothing is locked: no
// file to lock, or a file system without locks.
//
// On Windows a locked file could not be read by the run's own second handle, nor be renamed
// over while held open; the lock is a named mutex instead, named after the file's full path
// (its folder as the system resolves it, the name in upper case as the file system compares
// names). `second` may only differ from `first` in case there. The system releases the mutex
// of a run that dies. Returns kNoLock when no mutex can be had.
FileLock LockFile(const char* first, const char* second);

// Gives the lock up; kNoLock is no lock.
void UnlockFile(FileLock lock);
