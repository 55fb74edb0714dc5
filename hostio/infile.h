// Opening the files a program reads.
#pragma once

#include <cstdio>

// Opens a file for binary reading; a directory counts as a file that cannot be opened.
FILE* OpenInputFile(const char* name);

// The file's length, found by seeking to its end; the position is back at the start afterwards.
long InputFileLength(FILE* file);

// Reads up to `size` bytes from the current position; returns how many came.
size_t ReadInput(FILE* file, void* to, size_t size);

// True when the file `name` exists and is the same file as one of the `count` files named in
// `files` (whatever path leads to it): an output that must not replace an input.
bool IsOneOfFiles(const char* name, const char* const* files, int count);
