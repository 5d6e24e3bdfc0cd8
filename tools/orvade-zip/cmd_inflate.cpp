#include <cstdio>

#include "tools/orvade-zip/Commands.h"

int RunInflate(int, char**) {
  std::fputs("orvade-zip: 'inflate' is not available in this build yet\n", stderr);
  return 2;
}
