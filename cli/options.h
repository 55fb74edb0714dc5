// The switches in front of a command's operands, as mztape's and mzbasic's commands take them:
// every argument that begins with '-' and is more than "-", up to a "--" (passed over) or the
// first operand.
#pragma once

// True when argv[*at] is a switch, with `*option` set to it. At "--" moves *at past it and
// returns false, as it does at the first operand or the end. The caller moves *at past the
// switch and any value it takes.
bool NextOption(int argc, char* const* argv, int* at, const char** option);
