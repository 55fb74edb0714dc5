/*
 * Lets TakeHostArguments replace argc and argv, then runs VelkorMain with them.
 */
#include "extractor/velkor.h"
#include "hostio/arguments.h"

int main(int argc, char** argv) {
  TakeHostArguments(&argc, &argv);
  return VelkorMain(argc, argv);
}
