#include <cstdio>

#include "tools/orvade-zip/Commands.h"

int RunTest(int, char**) {
  std::fputs("orvade-zip: 'test' is not available in this build yet\n", stderr);
  return 2;
}
