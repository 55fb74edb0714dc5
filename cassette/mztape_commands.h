// mztape's commands, each in a file of its own, and what they share with the command line.
#pragma once

enum MztapeStatus {
  kExitSound = 0,
  kExitFailure = 1,  // usage, an unreadable input, an output that cannot be written
  kExitDamaged = 2,
  kExitNoFile = 3
};

// A usage error: the message, then the usage, on standard error; returns kExitFailure.
int MztapeUsageError(const char* message, const char* detail);

// decode and scan (tape_decode.cpp): `scan` writes no MZF file and always a report. The
// arguments are those after the command.
int DecodeCommand(int argc, char** argv, bool scan);

// encode (tape_encode.cpp).
int EncodeCommand(int argc, char** argv);
