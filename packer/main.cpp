/*
 * Passes the arguments through TakeHostArguments first, then exits with PandrelMain's status.
 */
#include "packer/pandrel.h"
#include "hostio/arguments.h"

int main(int argc, char** argv) {
  TakeHostArguments(&argc, &argv);
  return PandrelMain(argc, argv);
}
