#include <cstdio>

#include "tools/orvade-zip/Commands.h"

int RunList(int, char**) {
  std::fputs("orvade-zip: 'list' is not available in this build yet\n", stderr);
  return 2;
}
