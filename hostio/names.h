// File names as the host has them: where a path's folders end, and which names it can hold.
#pragma once

#include <cstddef>

// True on a host whose file names are narrower than the names the tools make from media
// (Windows); false where every name made from media is held as it is (Linux).
extern const bool kHostChangesNames;

// The file name at the end of a path: behind its last '/' (on Windows also behind its last '\'
// or a drive letter's ':').
const char* PathFileName(const char* path);

// The file name at the end of a path without its extension: from PathFileName up to its last
// dot, unless that dot begins the name (".profile" is a stem of its own).
struct PathStem {
  const char* begin;
  size_t length;
};
PathStem PathStemOf(const char* path);

// Where a program's manual is on this host, for its --help: the manual page under Linux, the
// text file beside the program in the Windows zip.
void FormatManualPlace(const char* command, char* text, size_t size);

// Makes a file name made from media one that the host can hold, in place; `name` has room for
// one character more than it holds. On Linux every name stays as it is. On Windows the
// characters < > : " / \ | ? * and control codes become '_', a name whose part before its first
// dot is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case) gets a '_' behind that
// part, and a name ending in a dot or a blank ends in '_' instead.
void MakeHostFileName(char* name);

// The same rule as MakeHostFileName on every host, for the Windows side and its tests.
void MakeWindowsFileName(char* name);
