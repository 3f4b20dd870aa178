// Figures for the request subsystem, each against OpenSSL doing the same
// work in the same run:
//   (a) a complete RSA-2048 single request (container, key, request, Base64)
//   (b) the same for SM2
//   (c) DecodeASN1Memory over real certificates and keys
//   (d) Base64EncodeEx and Base64DecodeEx
// Usage: bench_request [requests per variant] [certificate folder]
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/BenchStats.h"
#include "core/ASN1Engine.h"
#include "core/Base64.h"
#include "core/Misc.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "request/CertificateRequisition.h"
#include "request/PKCS10Request.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

// Each comparison times our code and OpenSSL on the same steady clock, read through Seconds, and
// prints both figures with their ratio. main first points the key store at a temporary folder,
// then runs the request, decoder and Base64 comparisons in turn and removes the folder last. The
// request figures are median times, so a ratio below 1 means ours is faster; the decoder and
// Base64 figures are rates, where a ratio above 1 means that.
double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

using bench_support::Median;

// --- (a), (b): whole requests ------------------------------------------------

bool OurRequest(bool bRSA) {
  std::unique_ptr<char[]> request;
  std::unique_ptr<char16_t[]> container;
  return PKCS10CertRequisition(request, container, bRSA ? MS_ENHANCED_PROV_W : VARNEL_SM2_PROV_W,
                               u"CN=Alice,OU=Dept,O=Bank,C=CN", 1, AT_KEYEXCHANGE, bRSA, bRSA ? 2048 : 256, 0,
                               CALG_SHA1) == 0;
}

// Request, signature and PEM text for a key OpenSSL holds.
bool OpenSslRequestFor(EVP_PKEY* key, bool bRSA) {
  // Every step below runs only while ok holds, and the OpenSSL free functions accept null, so a
  // failure anywhere, a null key included, falls through to the one cleanup at the end.
  X509_REQ* req = X509_REQ_new();
  X509_NAME* name = X509_NAME_new();
  bool ok = key != nullptr && req != nullptr && name != nullptr;
  const char* fields[][2] = {{"C", "CN"}, {"O", "Bank"}, {"OU", "Dept"}, {"CN", "Alice"}};
  for (const auto& f : fields) {
    // The first -1 lets OpenSSL measure the string, the second appends after the entries so far,
    // and the final 0 puts each entry in an RDN of its own.
    ok = ok && X509_NAME_add_entry_by_txt(name, f[0], MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(f[1]), -1,
                                          -1, 0) == 1;
  }
  ok = ok && X509_REQ_set_subject_name(req, name) == 1 && X509_REQ_set_pubkey(req, key) == 1;
  if (ok && bRSA) {
    // X509_REQ_sign returns the signature's size, not 1, hence the test for a positive value.
    ok = X509_REQ_sign(req, key, EVP_sha1()) > 0;
  } else if (ok) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
    // The signer's ID is hashed in ahead of the message in an SM2 signature, so it must be set on
    // the key context before EVP_DigestSignInit starts the digest. The 16 is its length in bytes.
    ok = md != nullptr && pctx != nullptr && EVP_PKEY_CTX_set1_id(pctx, "1234567812345678", 16) > 0;
    if (ok) EVP_MD_CTX_set_pkey_ctx(md, pctx);
    ok = ok && EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, key) > 0 && X509_REQ_sign_ctx(req, md) > 0;
    // A key context attached with EVP_MD_CTX_set_pkey_ctx still belongs to the caller, so freeing
    // the digest context leaves it alone and it needs its own free.
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX_free(pctx);
  }
  // The PEM text is written to memory and dropped: only the cost of producing it matters here.
  BIO* mem = BIO_new(BIO_s_mem());
  ok = ok && PEM_write_bio_X509_REQ(mem, req) == 1;
  BIO_free(mem);
  X509_NAME_free(name);
  X509_REQ_free(req);
  return ok;
}

// What `openssl req -new -newkey ... -nodes` does, in-process: key, request,
// signature, PEM text.
bool OpenSslRequest(bool bRSA) {
  // A failed generation gives null, which OpenSslRequestFor turns into false and EVP_PKEY_free
  // ignores.
  EVP_PKEY* key = bRSA ? EVP_RSA_gen(2048) : EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  bool ok = OpenSslRequestFor(key, bRSA);
  EVP_PKEY_free(key);
  return ok;
}

// The same work once the key exists: key generation dominates the whole
// request and varies widely from key to key, the rest does not.
void CompareRequestsForExistingKeys(const char* label, bool bRSA, int count) {
  const char16_t* provider = bRSA ? MS_ENHANCED_PROV_W : VARNEL_SM2_PROV_W;
  std::unique_ptr<char16_t[]> container;
  std::unique_ptr<plat::BYTE[]> publicKey;
  plat::DWORD cbPublicKey = 0;
  plat::HCRYPTPROV hProv = 0;
  if (CreatePublicKey(container, publicKey, bRSA ? 2048 : 256, provider, bRSA, AT_KEYEXCHANGE, true, hProv,
                      cbPublicKey, 0) != 0) {
    std::printf("  key creation failed\n");
    return;
  }
  // Both keys are made once, before any clock starts, and serve all rounds.
  EVP_PKEY* key = bRSA ? EVP_RSA_gen(2048) : EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  std::vector<double> ours, api;
  for (int i = 0; i < count; ++i) {
    // Each round gets a fresh copy of the key bytes, made before the clock starts so that copying
    // is not charged to our side.
    std::vector<plat::BYTE> keyBytes;
    if (bRSA) {
      // For RSA the buffer starts with a CERT_PUBLIC_KEY_INFO, and only the encoded key its
      // PublicKey member points to is passed on. For SM2 the whole buffer of cbPublicKey bytes is
      // the key.
      auto* info = reinterpret_cast<plat::CERT_PUBLIC_KEY_INFO*>(publicKey.get());
      keyBytes.assign(info->PublicKey.pbData, info->PublicKey.pbData + info->PublicKey.cbData);
    } else {
      keyBytes.assign(publicKey.get(), publicKey.get() + cbPublicKey);  // rewritten by each call
    }
    auto t0 = Clock::now();
    std::unique_ptr<char[]> request;
    plat::DWORD len = 0;
    // The two calls differ in the key's algorithm and parameter OIDs, the hash, the signature OID
    // and the flag before the output; provider handle and subject are the same.
    ZUVO_RESULT hr = bRSA ? PKCS10RequestBase64(AT_KEYEXCHANGE, hProv, u"CN=Alice,OU=Dept,O=Bank,C=CN", szOID_RSA_RSA,
                                                "", keyBytes.data(), static_cast<plat::DWORD>(keyBytes.size()),
                                                nullptr, 0, CALG_SHA1, szOID_RSA_SHA1RSA, false, request, len)
                          : PKCS10RequestBase64(AT_KEYEXCHANGE, hProv, u"CN=Alice,OU=Dept,O=Bank,C=CN", kOidEcPublicKey,
                                                kOidSM2Curve, keyBytes.data(), static_cast<plat::DWORD>(keyBytes.size()),
                                                nullptr, 0, CALG_SM3, kOidSM3WithSM2, true, request, len);
    if (hr != 0) std::printf("  our request failed\n");
    ours.push_back(Seconds(t0) * 1000);
    t0 = Clock::now();
    if (!OpenSslRequestFor(key, bRSA)) std::printf("  OpenSSL request failed\n");
    api.push_back(Seconds(t0) * 1000);
  }
  EVP_PKEY_free(key);
  // Every request in the loop signs through this context, so it is released only after the last
  // one.
  plat::CryptReleaseContext(hProv, 0);
  std::printf("%s, key already made, median of %d:\n", label, count);
  std::printf("  ours %.3f ms | OpenSSL in-process %.3f ms (ratio %.2f)\n", Median(ours), Median(api),
              Median(ours) / Median(api));
}

// The command line itself, process start included.
bool OpenSslCommand(bool bRSA) {
  // Through the shell only to silence the key generation's progress output.
  std::string command = "exec openssl req -new -newkey ";
  // The distid option gives the command the same signer's ID that OpenSslRequestFor sets, so both
  // do the same SM2 work.
  command += bRSA ? "rsa:2048" : "sm2 -sm3 -sigopt distid:1234567812345678";
  command += " -nodes -keyout /dev/null -out /dev/null -subj /C=CN/O=Bank/OU=Dept/CN=Alice 2>/dev/null";
  plat::ChildProcess child;
  // Because of the exec, openssl takes the shell's place, and the status Wait returns is that of
  // openssl itself.
  if (!child.Start("/bin/sh", {"-c", command})) return false;
  child.CloseInput();
  return child.Wait() == 0;
}

// Each round makes new keys on all three sides, so the times include key generation. A failure is
// reported and the loop goes on, which leaves the three lists equally long.
void CompareRequests(const char* label, bool bRSA, int count) {
  std::vector<double> ours, api, command;
  for (int i = 0; i < count; ++i) {  // interleaved, so drift hits all three alike
    auto t0 = Clock::now();
    if (!OurRequest(bRSA)) std::printf("  our request failed\n");
    ours.push_back(Seconds(t0) * 1000);
    t0 = Clock::now();
    if (!OpenSslRequest(bRSA)) std::printf("  OpenSSL request failed\n");
    api.push_back(Seconds(t0) * 1000);
    t0 = Clock::now();
    if (!OpenSslCommand(bRSA)) std::printf("  openssl req failed\n");
    command.push_back(Seconds(t0) * 1000);
  }
  std::printf("%s, median of %d:\n", label, count);
  std::printf("  ours %.2f ms | OpenSSL in-process %.2f ms (ratio %.2f) | openssl req command %.2f ms (ratio %.2f)\n",
              Median(ours), Median(api), Median(ours) / Median(api), Median(command), Median(ours) / Median(command));
}

// --- (c): the decoder ----------------------------------------------------------

std::vector<Bytes> LoadCorpus(const std::string& folder, std::size_t* pCerts) {
  std::vector<Bytes> corpus;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    if (entry.path().extension() != ".pem") continue;
    FILE* f = std::fopen(entry.path().c_str(), "r");
    if (f == nullptr) continue;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (cert == nullptr) continue;
    unsigned char* der = nullptr;
    int n = i2d_X509(cert, &der);
    if (n > 0) corpus.emplace_back(der, der + n);
    OPENSSL_free(der);
    X509_free(cert);
  }
  *pCerts = corpus.size();
  for (int i = 0; i < 16; ++i) {  // private keys: RSA (PKCS#1 inside PKCS#8) and SM2
    EVP_PKEY* key = i % 2 == 0 ? EVP_RSA_gen(i % 4 == 0 ? 2048 : 1024) : EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    unsigned char* der = nullptr;
    int n = i2d_PrivateKey(key, &der);
    if (n > 0) corpus.emplace_back(der, der + n);
    OPENSSL_free(der);
    EVP_PKEY_free(key);
  }
  return corpus;
}

// The walk ASN1_parse makes, without its printing: every TLV, nested ones
// inside constructed elements.
bool WalkAsn1(const unsigned char* p, long len) {
  const unsigned char* end = p + len;
  while (p < end) {
    long content = 0;
    int tag = 0, cls = 0;
    const unsigned char* start = p;
    // Moves p past the tag and length to the content and reports the content's size. For 30 03 02
    // 01 05 p advances by 2 with content 3; the nested call reads 02 01, skips one byte and ends
    // exactly at its end.
    int ret = ASN1_get_object(&p, &content, &tag, &cls, end - p);
    // Bit 0x80 marks a header that is malformed or announces more content than remains, so the
    // steps below stay within the range.
    if (ret & 0x80) return false;
    if (ret & V_ASN1_CONSTRUCTED) {
      if (ret == 0x21) return false;  // indefinite: not in these corpora
      if (!WalkAsn1(p, content)) return false;
    }
    p += content;
    // Guards the loop's progress: an element must move p forward.
    if (p <= start) return false;
  }
  return true;
}

// Returns items per second: 150 items over 200 rounds in 2 seconds give 15000. The result of f is
// ignored, and every contender pays the same std::function call.
double Throughput(const std::vector<Bytes>& corpus, int rounds, const std::function<bool(const Bytes&)>& f) {
  auto t0 = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const Bytes& b : corpus) f(b);
  }
  return static_cast<double>(corpus.size()) * rounds / Seconds(t0);
}

void CompareDecoder(const std::string& folder) {
  std::size_t certs = 0;
  std::vector<Bytes> corpus = LoadCorpus(folder, &certs);
  std::vector<Bytes> decodable;
  std::size_t bytes = 0;
  // An untimed first pass keeps only what our decoder accepts in full, so that all contenders are
  // timed on the same items and none gains from an early refusal by ours.
  for (const Bytes& b : corpus) {
    std::unique_ptr<ASN1Node> root;
    if (DecodeASN1Memory(root, b.data(), static_cast<std::uint32_t>(b.size())) == 0) {
      decodable.push_back(b);
      bytes += b.size();
    }
  }
  std::vector<Bytes> certOnly(decodable.begin(), decodable.begin() + static_cast<long>(std::min(certs, decodable.size())));
  std::printf("(c) DecodeASN1Memory: %zu of %zu items decode within the 255-node limit (%zu certificates), %zu bytes\n",
              decodable.size(), corpus.size(), certs, bytes);
  const int rounds = 200;
  auto ours = [](const Bytes& b) {
    // The tree is local to the call, so freeing it is timed along with building it.
    std::unique_ptr<ASN1Node> root;
    return DecodeASN1Memory(root, b.data(), static_cast<std::uint32_t>(b.size())) == 0;
  };
  auto walk = [](const Bytes& b) { return WalkAsn1(b.data(), static_cast<long>(b.size())); };
  // The null BIO discards its output: ASN1_parse still formats its text, but no writing to a real
  // target is timed. It must outlive the last run of parse.
  BIO* null = BIO_new(BIO_s_null());
  auto parse = [null](const Bytes& b) { return ASN1_parse(null, b.data(), static_cast<long>(b.size()), 0) == 1; };
  auto d2i = [](const Bytes& b) {
    // d2i_X509 advances the pointer it is given, so it gets a local one.
    const unsigned char* p = b.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(b.size()));
    X509_free(x);
    return x != nullptr;
  };
  double oursAll = Throughput(decodable, rounds, ours), walkAll = Throughput(decodable, rounds, walk);
  double parseAll = Throughput(decodable, rounds, parse);
  double oursCerts = Throughput(certOnly, rounds, ours), d2iCerts = Throughput(certOnly, rounds, d2i);
  BIO_free(null);
  std::printf("  all items:    ours %.0f/s | ASN1_parse %.0f/s (ratio %.2f) | bare ASN1_get_object walk %.0f/s (ratio %.2f)\n",
              oursAll, parseAll, oursAll / parseAll, walkAll, oursAll / walkAll);
  std::printf("  certificates: ours %.0f/s | d2i_X509 %.0f/s (ratio %.2f)\n", oursCerts, d2iCerts, oursCerts / d2iCerts);
}

// --- (d): Base64 ---------------------------------------------------------------

void CompareBase64() {
  const std::size_t size = 1 << 20;
  Bytes data(size);
  // A fixed seed gives the same data in every run. The top byte is taken because the low bits of
  // such a generator repeat after short periods.
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 24);
  }
  // Our calls allocate their output; so does the reference, for the same work.
  std::vector<unsigned char> evpText(4 * ((size + 2) / 3) + 1);
  // n leaves out the closing NUL that the extra byte of evpText holds: 1048576 bytes make 349526
  // groups, so 1398104 characters. Both decoders then read this same text.
  const int n = EVP_EncodeBlock(evpText.data(), data.data(), static_cast<int>(size));
  const int rounds = 50;
  std::vector<double> oursEnc, evpEnc, oursDec, evpDec;
  // Each timed call allocates, fills and frees its output, on both sides.
  auto time = [](std::vector<double>& into, auto&& f) {
    auto t0 = Clock::now();
    f();
    into.push_back(Seconds(t0));
  };
  for (int r = 0; r < rounds; ++r) {
    time(oursEnc, [&] {
      std::unique_ptr<char[]> text;
      plat::DWORD cch = 0;
      Base64EncodeEx(static_cast<plat::DWORD>(size), data.data(), text, cch);
    });
    time(evpEnc, [&] {
      std::unique_ptr<unsigned char[]> out(new unsigned char[evpText.size()]);
      EVP_EncodeBlock(out.get(), data.data(), static_cast<int>(size));
    });
    time(oursDec, [&] {
      std::unique_ptr<plat::BYTE[]> back;
      plat::DWORD cb = 0;
      Base64DecodeEx(n, reinterpret_cast<const char*>(evpText.data()), back, cb);
    });
    time(evpDec, [&] {
      // n bytes are more than enough, since decoding yields three bytes for every four characters,
      // here 1048578 with the padding counted in.
      std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<std::size_t>(n)]);
      EVP_DecodeBlock(out.get(), evpText.data(), n);
    });
  }
  // Megabytes are decimal: 1048576 bytes in a median of 1 ms come out as about 1049 MB/s.
  auto mbps = [&](const std::vector<double>& t) { return static_cast<double>(size) / Median(t) / 1e6; };
  std::printf("(d) Base64 over 1 MiB (output buffer allocated per call on both sides), median of %d:\n", rounds);
  std::printf("  encode: Base64EncodeEx %.0f MB/s | EVP_EncodeBlock %.0f MB/s (speed ratio %.2f)\n", mbps(oursEnc),
              mbps(evpEnc), mbps(oursEnc) / mbps(evpEnc));
  std::printf("  decode: Base64DecodeEx %.0f MB/s | EVP_DecodeBlock %.0f MB/s (speed ratio %.2f)\n", mbps(oursDec),
              mbps(evpDec), mbps(oursDec) / mbps(evpDec));
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 30;
  const std::string certs = argc > 2 ? argv[2] : "/etc/ssl/certs";
  std::error_code ec;
  if (!std::filesystem::is_directory(certs, ec)) {
    std::fprintf(stderr, "bench_request: %s is not a folder of certificates\n"
                         "usage: bench_request [requests per variant] [certificate folder]\n", certs.c_str());
    return 2;
  }
  // A key store of the benchmark's own.
  std::u16string guid;
  if (CreateGUIDStr(guid) != 0) return 1;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("varnel-bench-" + std::string(guid.begin() + 1, guid.begin() + 9));
  std::filesystem::create_directories(folder);
  plat::SetEnvironmentValue("VARNEL_DATA_DIR", folder.string().c_str());

  CompareRequests("(a) RSA-2048 single request", true, count);
  CompareRequestsForExistingKeys("(a) RSA-2048 single request", true, 200);
  CompareRequests("(b) SM2 single request", false, count);
  CompareRequestsForExistingKeys("(b) SM2 single request", false, 200);
  CompareDecoder(certs);
  CompareBase64();
  std::filesystem::remove_all(folder);
  return 0;
}
