// The programs' fixed texts, as the tests expect them: banners and Velkor's entry line.
#pragma once

#include <cstdio>
#include <string>

#include "hostio/names.h"
#include "tests/support/process.h"

inline const std::string kVelkorBanner = "\nVelkor ver. 1.6\n\n";
inline const std::string kDrasilBanner = "\nDrasil V 0.30\n\n";
// The image name that `drasil add` reports for an image stored as `onDisk`. Windows compares names
// without case: the upper-case name it tries first reaches a lower-case file too.
inline std::string AddImageName(const std::string& onDisk) {
  return TestingWindowsPrograms() ? "MZ700.QD" : onDisk;
}

// The base name of an extracted file as the programs under test make it: on Windows through the
// host's name rule (as part of "<base>.mzf"), elsewhere as it is.
inline std::string OutputBase(const std::string& base) {
  if (!TestingWindowsPrograms()) return base;
  char name[64];
  std::snprintf(name, sizeof name - 1, "%s.mzf", base.c_str());
  MakeWindowsFileName(name);
  std::string made = name;
  return made.substr(0, made.size() - 4);
}

inline const std::string kPandrelHead =
    "\nPandrel ver. 1.2\n\nDirectory of MZQ:          Begin    Len Start  Exec\n";
inline const std::string kPandrelExceeds =
    "WARNING: The file exceeds the length of the standard image.\n";

// Pandrel's line after its directory: where the stored files end.
inline std::string PandrelEndLine(int end) {
  char line[64];
  std::snprintf(line, sizeof line, "                     End: %06x\n", end);
  return line;
}

// Velkor's banner and the line that names an input file.
inline std::string VelkorFileBanner(const std::string& input) {
  return kVelkorBanner + "File: " + input + "\n";
}

// One entry line of Velkor without columns: type, quoted name, size.
inline std::string VelkorEntryLine(const char* type, const std::string& name, size_t size) {
  char line[100];
  std::snprintf(line, sizeof line, " %s  %-18s:` %5zu Bytes\n", type,
                ("\"" + name + "\"").c_str(), size);
  return line;
}
