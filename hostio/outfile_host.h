// What each host's side of the output files gives the shared commit and discard in outfile.cpp.
#pragma once

#include <cstddef>
#include <cstdio>

// Copies `from` into `to` of `capacity` bytes; false when it does not fit.
bool CopyPathText(char* to, const char* from, size_t capacity);

// Puts the stream's written data on the disk; false when the host says it failed.
bool SyncOutputStream(FILE* stream);

// Renames the finished temporary file over the target in one step; false when it fails.
bool RenameOutputOver(const char* temp, const char* target);

// Removes the temporary file.
void RemoveOutputTemp(const char* temp);
