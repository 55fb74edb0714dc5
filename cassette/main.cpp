/*
 * Lets TakeHostArguments work on argc and argv through their addresses first, then returns
 * MztapeMain's status.
 */
#include "cassette/mztape.h"
#include "hostio/arguments.h"

int main(int argc, char** argv) {
  TakeHostArguments(&argc, &argv);
  return MztapeMain(argc, argv);
}
