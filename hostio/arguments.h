// The command line as UTF-8 on every host.
#pragma once

// Called first thing in main. On Linux the arguments stay as they came; on Windows they are
// taken again from the wide-character command line and handed on as UTF-8, so that a file name
// outside the system's code page reaches the program whole.
void TakeHostArguments(int* argc, char*** argv);
