// The Windows side's names: UTF-8 inside the programs, wide characters in every call to Windows,
// so that any name the file system holds can be given and made.
#pragma once

#include <windows.h>

#include <cstdio>

constexpr int kWidePathCapacity = 4096;

// `name` as wide characters; false when it is no valid UTF-8 or longer than `capacity`.
bool WidenName(const char* name, wchar_t* wide, int capacity);

// Opens a file for binary reading with every sharing mode, so that a file being read can still
// be replaced (renamed over) by another program; nullptr when it cannot, with GetLastError set.
// `attributes` gets the file's attributes, 0 when nothing exists under the name.
FILE* OpenSharedForReading(const char* name, DWORD* attributes);
