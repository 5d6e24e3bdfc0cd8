/* Times libdeflate's raw Deflate decode of one stream held in memory: reads
 * the stream (argv[1]) and the expected size (argv[2]), decodes it ROUNDS
 * times (argv[3], default 5) into one buffer, and prints the fastest decode
 * call in milliseconds. Only the decode call is timed: no reading, no
 * allocation, no output. A benchmark reference; never linked into the product. */
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s STREAM SIZE [ROUNDS]\n", argv[0]);
    return 2;
  }
  FILE *f = fopen(argv[1], "rb");
  if (!f) return 2;
  fseek(f, 0, SEEK_END);
  long in_size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char *in = malloc(in_size);
  size_t out_size = strtoull(argv[2], NULL, 10);
  unsigned char *out = malloc(out_size);
  if (!in || !out || fread(in, 1, in_size, f) != (size_t)in_size) return 2;
  fclose(f);
  int rounds = argc > 3 ? atoi(argv[3]) : 5;
  struct libdeflate_decompressor *d = libdeflate_alloc_decompressor();
  double best = 1e30;
  for (int i = 0; i < rounds; i++) {
    size_t produced = 0;
    double start = now_ms();
    enum libdeflate_result r = libdeflate_deflate_decompress(d, in, in_size, out, out_size, &produced);
    double took = now_ms() - start;
    if (r != LIBDEFLATE_SUCCESS || produced != out_size) {
      fprintf(stderr, "decode failed (%d)\n", (int)r);
      return 1;
    }
    if (took < best) best = took;
  }
  printf("%.1f\n", best);
  libdeflate_free_decompressor(d);
  return 0;
}
