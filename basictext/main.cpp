#include "basictext/mzbasic.h"

int main(int argc, char** argv) { return MzbasicMain(argc, argv); }
