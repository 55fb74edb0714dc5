#include "hostio/arguments.h"
#include "qdtool/drasil.h"

int main(int argc, char** argv) {
  TakeHostArguments(&argc, &argv);
  return DrasilMain(argc, argv);
}
