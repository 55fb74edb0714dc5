// Drasil, the QD tool: formats a QD image "MZ700.qd", lists its directory, adds MZF files to it.
#pragma once

// The whole program, one command per run. Returns the exit status.
int DrasilMain(int argc, char** argv);
