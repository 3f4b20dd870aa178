// The reference program of the listing benchmark.
//   subject_printer FILE           FILE: DER certificates one after another
//   subject_printer --serve FILE   the same for each line on standard input,
//                                  into memory; each time a line with the count
// Served, it is the warm reference: a process that does nothing but this,
// reached over a pipe as the running host is (in the benchmark's own
// process, which made the certificates and runs threads, the same parsing
// is slower than in a process of its own).
#include <openssl/bio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/agent/SubjectListing.h"

int main(int argc, char* argv[]) {
  bool serve = argc == 3 && std::strcmp(argv[1], "--serve") == 0;
  if (argc != 2 && !serve) {
    std::fprintf(stderr, "usage: subject_printer [--serve] FILE\n");
    return 2;
  }
  std::ifstream in(argv[argc - 1], std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!serve) {
    BIO* out = BIO_new_fp(stdout, BIO_NOCLOSE);
    int count = PrintSubjects(data.data(), data.size(), out);
    BIO_free(out);
    return count > 0 ? 0 : 1;
  }
  for (int c; (c = std::getchar()) != EOF;) {
    if (c != '\n') continue;
    BIO* out = BIO_new(BIO_s_mem());
    int count = PrintSubjects(data.data(), data.size(), out);
    BIO_free(out);
    std::printf("%d\n", count);
    std::fflush(stdout);
  }
  return 0;
}
