// The reference program of the listing benchmark.
//   subject_printer FILE     FILE: DER certificates one after another
#include <openssl/bio.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/agent/SubjectListing.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: subject_printer FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  BIO* out = BIO_new_fp(stdout, BIO_NOCLOSE);
  int count = PrintSubjects(data.data(), data.size(), out);
  BIO_free(out);
  return count > 0 ? 0 : 1;
}
