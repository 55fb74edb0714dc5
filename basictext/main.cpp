/*
 * Passes the host's arguments through TakeHostArguments, then returns MzbasicMain's exit status.
 */
#include "basictext/mzbasic.h"
#include "hostio/arguments.h"

int main(int argc, char** argv) {
  TakeHostArguments(&argc, &argv);
  return MzbasicMain(argc, argv);
}
