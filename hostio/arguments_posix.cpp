#include "hostio/arguments.h"

void TakeHostArguments(int* /*argc*/, char*** /*argv*/) {}
