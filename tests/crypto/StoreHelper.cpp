// A second process for the provider tests: it works on the same key store
// as the test that starts it, and reports on standard output.
//
//   gen   <provider> <container> <alg> <bits>        create, generate, print "pub <hex blob>"
//   sign  <provider> <container> <spec> <hash> <hex> sign the bytes, print "sig <hex>"
//   race  <provider> <prefix> <tag> <count> <alg> <bits>
//         after a line on standard input: per i, a container of its own
//         (<prefix>-<tag>-<i>) and one contended with the other racer
//         (<prefix>-shared-<i>), a key in each; print "won <n>" and "done"
//   request <provider> <container> <single|double> <bits>
//         the key generation of a certificate request in a new container:
//         a 1024-bit exchange key first for double, then the request key of
//         <bits>; "generating" before and "generated" after that one
//   run   <program> <args...>
//         starts a host program and leaves; under Wine starting one closes a
//         stray handle of the starting process, so the tests let us do it
//   churn <provider> <prefix> <alg> <bits>
//         containers <prefix>-<i> with a key each, 'k' after each one's
//         context is released (from then on it is kept), until
//         standard output goes away; a second thread writes '.' every
//         millisecond and ends the process abruptly when it cannot, so the
//         process dies wherever the main thread is.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tests/support/Hex.h"

namespace {

using plat::DWORD;

struct Target {
  std::u16string provider;
  DWORD type;
};

Target TargetOf(const char* provider) {
  std::u16string name = plat::Utf8ToU16(provider);
  return {name, name == MS_ENH_RSA_AES_PROV_W ? PROV_RSA_AES : PROV_RSA_FULL};
}

DWORD Number(const char* text) { return static_cast<DWORD>(std::stoul(text, nullptr, 0)); }

int Failed(const char* step) {
  std::printf("error %s %08x\n", step, static_cast<unsigned>(plat::GetLastError()));
  std::fflush(stdout);
  return 1;
}

bool Acquire(const Target& t, const std::string& container, DWORD flags, plat::UniqueCryptProv* prov) {
  std::u16string name = plat::Utf8ToU16(container);
  return plat::CryptAcquireContextW(prov->put(), name.c_str(), t.provider.c_str(), t.type, flags) != 0;
}

bool Generate(plat::HCRYPTPROV prov, DWORD alg, DWORD bits, plat::UniqueCryptKey* key) {
  return plat::CryptGenKey(prov, alg, bits << 16, key->put()) != 0;
}

int Gen(const Target& t, const char* container, DWORD alg, DWORD bits) {
  plat::UniqueCryptProv prov;
  plat::UniqueCryptKey key;
  if (!Acquire(t, container, CRYPT_NEWKEYSET, &prov)) return Failed("acquire");
  if (!Generate(prov.get(), alg, bits, &key)) return Failed("genkey");
  DWORD size = 0;
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, nullptr, &size)) return Failed("export");
  std::vector<plat::BYTE> blob(size);
  if (!plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, blob.data(), &size)) return Failed("export");
  std::printf("pub %s\n", testing_support::ToHex(blob, false).c_str());
  return 0;
}

int Sign(const Target& t, const char* container, DWORD spec, DWORD hashAlg, const char* hex) {
  std::vector<plat::BYTE> data = testing_support::FromHex(hex);
  plat::UniqueCryptProv prov;
  plat::UniqueCryptHash hash;
  if (!Acquire(t, container, 0, &prov)) return Failed("acquire");
  if (!plat::CryptCreateHash(prov.get(), hashAlg, 0, 0, hash.put())) return Failed("hash");
  if (!plat::CryptHashData(hash.get(), data.data(), static_cast<DWORD>(data.size()), 0)) return Failed("hash");
  DWORD size = 0;
  if (!plat::CryptSignHashW(hash.get(), spec, nullptr, 0, nullptr, &size)) return Failed("sign");
  std::vector<plat::BYTE> sig(size);
  if (!plat::CryptSignHashW(hash.get(), spec, nullptr, 0, sig.data(), &size)) return Failed("sign");
  std::printf("sig %s\n", testing_support::ToHex(sig, false).c_str());
  return 0;
}

int Race(const Target& t, const std::string& prefix, const std::string& tag, DWORD count, DWORD alg, DWORD bits) {
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return Failed("start");
  DWORD won = 0;
  for (DWORD i = 0; i < count; ++i) {
    plat::UniqueCryptProv own;
    plat::UniqueCryptKey key;
    if (!Acquire(t, prefix + "-" + tag + "-" + std::to_string(i), CRYPT_NEWKEYSET, &own)) return Failed("own");
    if (!Generate(own.get(), alg, bits, &key)) return Failed("own key");

    std::string shared = prefix + "-shared-" + std::to_string(i);
    plat::UniqueCryptProv contended;
    if (Acquire(t, shared, CRYPT_NEWKEYSET, &contended)) {
      ++won;
    } else if (plat::GetLastError() != static_cast<DWORD>(NTE_EXISTS) || !Acquire(t, shared, 0, &contended)) {
      return Failed("shared");
    }
    if (!Generate(contended.get(), alg, bits, &key)) return Failed("shared key");
  }
  std::printf("won %u\ndone\n", static_cast<unsigned>(won));
  return 0;
}

// Each line goes out at once, so that the test sees where the process is.
void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

int Request(const Target& t, const char* container, bool dual, DWORD bits) {
  plat::UniqueCryptProv prov;
  plat::UniqueCryptKey exchange;
  plat::UniqueCryptKey key;
  if (!Acquire(t, container, CRYPT_NEWKEYSET, &prov)) return Failed("acquire");
  if (dual && !Generate(prov.get(), AT_KEYEXCHANGE, 1024, &exchange)) return Failed("exchange key");
  Say("generating");
  if (!Generate(prov.get(), dual ? AT_SIGNATURE : AT_KEYEXCHANGE, bits, &key)) return Failed("request key");
  Say("generated");
  return 0;
}

bool Put(char c) { return std::fputc(c, stdout) != EOF && std::fflush(stdout) == 0; }

int Churn(const Target& t, const std::string& prefix, DWORD alg, DWORD bits) {
  std::thread ticker([] {
    for (;;) {
      if (!Put('.')) std::_Exit(3);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ticker.detach();
  for (DWORD i = 0;; ++i) {
    {
      plat::UniqueCryptProv prov;
      plat::UniqueCryptKey key;
      if (!Acquire(t, prefix + "-" + std::to_string(i), CRYPT_NEWKEYSET, &prov)) return Failed("acquire");
      if (!Generate(prov.get(), alg, bits, &key)) return Failed("genkey");
    }
    if (!Put('k')) std::_Exit(3);
  }
}

int Run(const std::string& program, const std::vector<std::string>& args) {
  plat::ChildProcess child;
  if (!child.Start(program, args)) return Failed("run");
  child.CloseInput();
  child.Wait();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv, argv + argc);
  if (argc == 6 && a[1] == "gen") return Gen(TargetOf(argv[2]), argv[3], Number(argv[4]), Number(argv[5]));
  if (argc == 7 && a[1] == "sign") {
    return Sign(TargetOf(argv[2]), argv[3], Number(argv[4]), Number(argv[5]), argv[6]);
  }
  if (argc == 8 && a[1] == "race") {
    return Race(TargetOf(argv[2]), a[3], a[4], Number(argv[5]), Number(argv[6]), Number(argv[7]));
  }
  if (argc == 6 && a[1] == "request") return Request(TargetOf(argv[2]), argv[3], a[4] == "double", Number(argv[5]));
  if (argc >= 3 && a[1] == "run") return Run(a[2], std::vector<std::string>(a.begin() + 3, a.end()));
  if (argc == 6 && a[1] == "churn") return Churn(TargetOf(argv[2]), a[3], Number(argv[4]), Number(argv[5]));
  std::fprintf(stderr, "usage: see the head of StoreHelper.cpp\n");
  return 2;
}
