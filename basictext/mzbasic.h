// mzbasic: BASIC programs from MZF files to exact listings (list) and from text to MZF files
// (tokenize), in tape, disk and MZ-700 BASIC.
#pragma once

// The whole program; returns the exit status: 0 when every FILE was done, 1 when any failed
// or the command line was wrong.
int MzbasicMain(int argc, char** argv);
