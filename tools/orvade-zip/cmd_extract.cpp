#include <cstdio>

#include "tools/orvade-zip/Commands.h"

int RunExtract(int, char**) {
  std::fputs("orvade-zip: 'extract' is not available in this build yet\n", stderr);
  return 2;
}
