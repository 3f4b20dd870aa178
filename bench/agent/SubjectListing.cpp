/*
 * Walks the buffer by letting d2i_X509 advance p past each certificate; the first bytes that do
 * not parse end the loop, and the count covers those printed before them.
 */
#include "bench/agent/SubjectListing.h"

#include <openssl/x509.h>

int PrintSubjects(const unsigned char* data, std::size_t size, BIO* out) {
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  int count = 0;
  while (p < end) {
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(end - p));
    if (cert == nullptr) break;
    X509_NAME_print_ex(out, X509_get_subject_name(cert), 0,
                       XN_FLAG_SEP_COMMA_PLUS | XN_FLAG_DN_REV | XN_FLAG_FN_SN | ASN1_STRFLGS_UTF8_CONVERT);
    BIO_write(out, "\n", 1);
    X509_free(cert);
    ++count;
  }
  return count;
}
