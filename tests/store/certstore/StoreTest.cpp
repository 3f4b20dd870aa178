// System stores, PKCS#7 bundles and memory stores: opening, enumeration
// order, references, add dispositions and deletion.
#include <algorithm>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {

// Exercises certificate stores through real handles: system stores, the registry entries behind
// the machine's roots, PKCS#7 bundles and memory stores. The helpers open stores and turn their
// contents into lists of SHA-1 thumbprints, which the tests compare with the facts recorded for
// the test certificates. Many tests write through one handle, close it and look again through a
// new one, so that they check what was stored and not what a handle remembers. Contexts and stores
// are held by owning wrappers, and a context is released from its wrapper where a platform call
// takes it over.
plat::UniqueCertStore OpenMy() { return OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY"); }

plat::UniqueCertStore OpenMemory() {
  return plat::UniqueCertStore(plat::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
}

plat::UniqueCertStore OpenBundle(const Bytes& bundle, plat::DWORD flags) {
  // The blob's pointer is not const, hence the cast. It borrows the caller's bytes, which must
  // stay alive during the call.
  plat::CRYPT_DATA_BLOB blob{static_cast<plat::DWORD>(bundle.size()), const_cast<plat::BYTE*>(bundle.data())};
  return plat::UniqueCertStore(
      plat::CertOpenStore(CERT_STORE_PROV_PKCS7, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, flags, &blob));
}

plat::CRYPT_KEY_PROV_INFO KeyProvInfo(char16_t* container, char16_t* provider) {
  // The result only borrows both strings, so the caller's arrays must outlive its use. They are
  // writable arrays because the structure's pointers are not const.
  return plat::CRYPT_KEY_PROV_INFO{container, provider, 1, 0, 0, nullptr, 1};
}

bool HasKeyProvInfo(const plat::CERT_CONTEXT* context) {
  // With a null buffer the call only asks for the size, so success means that the property exists.
  // Any failure counts as absent.
  plat::DWORD size = 0;
  return plat::CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) != 0;
}

std::vector<std::string> ShaOf(std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  // Keeps the order and repeats of the names: {"user", "user"} gives the same thumbprint twice, as
  // the test with two copies expects.
  for (const char* n : names) out.push_back(Cert(n).Fact("sha1"));
  return out;
}

// The thumbprints in a store that belong to the named test certificates, in
// store order: under Wine the stores are the prefix's own, which other tests
// fill at the same time.
std::vector<std::string> ThumbprintsAmong(plat::HCERTSTORE store, std::initializer_list<const char*> names) {
  std::vector<std::string> wanted = ShaOf(names);
  std::vector<std::string> out;
  // The store is walked, not the names, so the result has the store's order and a certificate
  // stored twice appears twice. A test that does not know the order has to sort before comparing
  // with ShaOf.
  for (const std::string& t : Thumbprints(store)) {
    if (std::find(wanted.begin(), wanted.end(), t) != wanted.end()) out.push_back(t);
  }
  return out;
}

using SystemStores = StoreTest;

TEST_F(SystemStores, StoreNamesCompareWithoutCase) {
  plat::UniqueCertStore my = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"My");
  ASSERT_TRUE(my) << std::hex << plat::GetLastError();
  ASSERT_TRUE(AddCert(my.get(), Cert("user"), CERT_STORE_ADD_NEW));
  // Closes the writing handle, so each spelling below has to reach the stored certificate through
  // a handle of its own.
  my.reset();
  for (const char16_t* name : {u"MY", u"My", u"my"}) {
    plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, name);
    ASSERT_TRUE(store);
    EXPECT_TRUE(Find(store.get(), Cert("user"))) << Utf8(name);
  }
}

TEST_F(SystemStores, StoresOfEachNameAndLocationAreSeparate) {
  {
    plat::UniqueCertStore userCa = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"CA");
    plat::UniqueCertStore machineCa = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA");
    ASSERT_TRUE(userCa && machineCa) << std::hex << plat::GetLastError();
    ASSERT_TRUE(AddCert(userCa.get(), Cert("second"), CERT_STORE_ADD_NEW));
    ASSERT_TRUE(AddCert(machineCa.get(), Cert("nokey"), CERT_STORE_ADD_NEW));
  }
  plat::UniqueCertStore my = OpenMy();
  // Reopened after the block above closed the writing handles, and with the name in lower case, so
  // these checks read stored contents.
  plat::UniqueCertStore userCa = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"ca");
  plat::UniqueCertStore machineCa = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ca");
  EXPECT_FALSE(Find(my.get(), Cert("second")));
  EXPECT_FALSE(Find(my.get(), Cert("nokey")));
  EXPECT_TRUE(Find(userCa.get(), Cert("second")));
  // The platform's view of the user's "CA" store also holds the machine's;
  // ours keeps the two apart (no caller depends on either).
  EXPECT_EQ(static_cast<bool>(Find(userCa.get(), Cert("nokey"))), kUnderWine);
  EXPECT_TRUE(Find(machineCa.get(), Cert("nokey")));
  EXPECT_FALSE(Find(machineCa.get(), Cert("second")));
}

TEST_F(SystemStores, MachineRootStoreKeepsWhatIsAdded) {
  {
    plat::UniqueCertStore root = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT");
    ASSERT_TRUE(root) << std::hex << plat::GetLastError();
    ASSERT_TRUE(AddCert(root.get(), Cert("ca"), CERT_STORE_ADD_NEW));
  }
  // The temporary store lives until the end of the statement, long enough for the search and the
  // check.
  EXPECT_TRUE(Find(OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"Root").get(), Cert("ca")));
}

// Relative to HKEY_LOCAL_MACHINE. Each root is a subkey of this key, named by its SHA-1
// thumbprint, with its properties in the value "Blob".
constexpr char16_t kRootList[] = u"SOFTWARE\\Microsoft\\SystemCertificates\\ROOT\\Certificates";

Bytes LittleEndian(plat::DWORD v) {
  // Lowest byte first, whatever the host's byte order: 32 becomes 20 00 00 00.
  return {static_cast<plat::BYTE>(v), static_cast<plat::BYTE>(v >> 8), static_cast<plat::BYTE>(v >> 16),
          static_cast<plat::BYTE>(v >> 24)};
}

// A property blob: an MD5 entry the store must carry along, then the certificate.
Bytes RootBlob(const TestCert& cert) {
  Bytes blob;
  // The certificate is entry 32 and comes last. The entry before it takes 12 bytes of header and
  // 16 of data, so the certificate's header starts at offset 28.
  for (const auto& [id, data] : {std::pair<plat::DWORD, Bytes>{4, Bytes(16, 0xAB)}, {32, cert.der}}) {
    // Each entry starts with three 32-bit numbers: its id, the constant 1 and the length of its
    // data. For the first entry that is 4, 1, 16.
    for (plat::DWORD v : {id, plat::DWORD{1}, static_cast<plat::DWORD>(data.size())}) {
      Bytes le = LittleEndian(v);
      blob.insert(blob.end(), le.begin(), le.end());
    }
    blob.insert(blob.end(), data.begin(), data.end());
  }
  return blob;
}

Bytes ReadRootBlob(const std::string& thumbprint) {
  plat::RegKey key;
  // A key that cannot be opened gives an empty result, which is how the deletion test below sees
  // that the entry is gone.
  if (plat::RegOpenKeyExW(plat::HKeyLocalMachine(), (std::u16string(kRootList) + u"\\" + Utf16(thumbprint)).c_str(),
                          0, plat::KEY_READ_, key.put()) != 0) {
    return {};
  }
  // This is also the upper limit: a larger value makes the query fail, and the result is then
  // empty as if there were no entry.
  Bytes blob(8192);
  plat::DWORD type = 0;
  // Holds the capacity going in and the number of bytes read coming out, so the buffer can be cut
  // to the real length afterwards.
  plat::DWORD size = static_cast<plat::DWORD>(blob.size());
  if (plat::RegQueryValueExW(key.get(), u"Blob", &type, blob.data(), &size) != 0) return {};
  blob.resize(size);
  return blob;
}

// The machine's trusted roots are subkeys of the registry, named by thumbprint.
TEST_F(SystemStores, MachineRootsAreRegistryEntries) {
  const TestCert& root = Cert("ca");
  const std::string thumbprint = root.Fact("sha1");
  {
    plat::RegKey list;
    ASSERT_EQ(plat::RegOpenKeyExW(plat::HKeyLocalMachine(), kRootList, 0, plat::KEY_ALL_ACCESS_, list.put()), 0)
        << "the list key exists on every machine";
    // The entry is written straight to the registry, without the store functions, so the searches
    // below show that the store reads this form by itself. Both keys are closed at the end of the
    // block, before a store is opened.
    plat::RegKey entry;
    ASSERT_EQ(plat::RegCreateKeyExW(list.get(), Utf16(thumbprint).c_str(), plat::KEY_READ_ | plat::KEY_WRITE_,
                                    entry.put(), nullptr),
              0);
    Bytes blob = RootBlob(root);
    ASSERT_EQ(plat::RegSetValueExW(entry.get(), u"Blob", plat::REG_BINARY_, blob.data(),
                                   static_cast<plat::DWORD>(blob.size())),
              0);
  }
  for (plat::DWORD location : {CERT_SYSTEM_STORE_LOCAL_MACHINE, CERT_SYSTEM_STORE_CURRENT_USER}) {
    plat::UniqueCertStore store = OpenSystemStore(location, u"ROOT");
    ASSERT_TRUE(store) << std::hex << plat::GetLastError();
    EXPECT_TRUE(Find(store.get(), root)) << "the user's view of the roots holds the machine's, location " << location;
  }
  {
    plat::RegKey list;
    ASSERT_EQ(plat::RegOpenKeyExW(plat::HKeyLocalMachine(), kRootList, 0, plat::KEY_ALL_ACCESS_, list.put()), 0);
    // Removes the entry behind the store's back as well; the store opened next must no longer show
    // the certificate.
    ASSERT_EQ(plat::RegDeleteKeyW(list.get(), Utf16(thumbprint).c_str()), 0);
  }
  EXPECT_FALSE(Find(OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT").get(), root));
}

// What the store adds to the machine's roots is a registry entry of the same
// form, the certificate as its last property.
TEST_F(SystemStores, RootsAddedThroughTheStoreAreRegistryEntries) {
  const TestCert& root = Cert("ca");
  {
    plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT");
    ASSERT_TRUE(store);
    ASSERT_TRUE(AddCert(store.get(), root, CERT_STORE_ADD_NEW));
    // The same certificate is refused the second time, and the error must name that reason, not
    // just any failure.
    EXPECT_FALSE(AddCert(store.get(), root, CERT_STORE_ADD_NEW));
    EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(CRYPT_E_EXISTS));
  }
  Bytes blob = ReadRootBlob(root.Fact("sha1"));
  // The 12 bytes are the header of the certificate's entry. Strictly more is required, so
  // something must stand before that entry, and the iterator arithmetic below stays inside the
  // blob.
  ASSERT_GT(blob.size(), root.der.size() + 12);
  Bytes tail(blob.end() - static_cast<std::ptrdiff_t>(root.der.size() + 12), blob.end());
  // Builds the expected last entry by hand: id 32, the constant 1, the certificate's length, then
  // its bytes. What the store writes before it is left open.
  Bytes expected = LittleEndian(32);
  for (plat::DWORD v : {plat::DWORD{1}, static_cast<plat::DWORD>(root.der.size())}) {
    Bytes le = LittleEndian(v);
    expected.insert(expected.end(), le.begin(), le.end());
  }
  expected.insert(expected.end(), root.der.begin(), root.der.end());
  EXPECT_EQ(tail, expected);

  plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT");
  plat::UniqueCertContext found = Find(store.get(), root);
  ASSERT_TRUE(found);
  // Deleting frees the context even when it fails, so the wrapper must give it up first; otherwise
  // it would be freed twice.
  EXPECT_TRUE(plat::CertDeleteCertificateFromStore(found.release()));
  store.reset();  // Wine saves a deletion when the store is closed
  EXPECT_TRUE(ReadRootBlob(root.Fact("sha1")).empty()) << "deleting the root deletes its key";
}

TEST_F(SystemStores, UnknownLocationOrMissingNameFails) {
  // Zero names no system store location, so there is nothing to open; a null name fails even with
  // a valid location.
  EXPECT_FALSE(OpenSystemStore(0, u"MY"));
  EXPECT_FALSE(OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, nullptr));
}

TEST_F(SystemStores, EnumerationOrderIsStableAcrossHandlesAndDeletion) {
  {
    plat::UniqueCertStore store = OpenMy();
    for (const char* name : {"user", "second", "nokey", "expired"}) {
      ASSERT_TRUE(AddCert(store.get(), Cert(name), CERT_STORE_ADD_NEW)) << name;
    }
  }
  // Limits each listing to the four certificates added here, since the store may hold others.
  auto Ours = [](plat::HCERTSTORE store) { return ThumbprintsAmong(store, {"user", "second", "nokey", "expired"}); };
  plat::UniqueCertStore first = OpenMy();
  std::vector<std::string> order = Ours(first.get());
  // No particular order is required, only that it stays the same. A sorted copy checks that all
  // four are present, while the unsorted list serves as the reference for later walks.
  std::vector<std::string> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> expected = ShaOf({"user", "second", "nokey", "expired"});
  std::sort(expected.begin(), expected.end());
  // This has to be fatal: the erase further down needs "second" to be in the list, as erasing the
  // end iterator is undefined.
  ASSERT_EQ(sorted, expected);
  EXPECT_EQ(Ours(first.get()), order);
  first.reset();
  {
    plat::UniqueCertStore second = OpenMy();
    // A new handle must list the certificates in the same order as the first one, which is closed
    // by now.
    EXPECT_EQ(Ours(second.get()), order);
    plat::UniqueCertContext doomed = Find(second.get(), Cert("second"));
    ASSERT_TRUE(doomed);
    EXPECT_TRUE(plat::CertDeleteCertificateFromStore(doomed.release()));
    // Taking one entry out of the reference list keeps the others in place, so the comparisons
    // also fail if a deletion reorders the remaining three.
    order.erase(std::find(order.begin(), order.end(), Cert("second").Fact("sha1")));
    EXPECT_EQ(Ours(second.get()), order);
  }
  // Repeats the check on a new handle, so the deletion and the order must both have been stored.
  EXPECT_EQ(Ours(OpenMy().get()), order);
}

TEST_F(SystemStores, EnumerationEndsWithNotFound) {
  plat::UniqueCertStore store = OpenMy();
  ASSERT_TRUE(AddCert(store.get(), Cert("user"), CERT_STORE_ADD_NEW));
  const plat::CERT_CONTEXT* c = nullptr;
  int count = 0;
  while ((c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr) ++count;
  // At least one, not exactly one, because the store may hold certificates of other tests.
  EXPECT_GE(count, 1);
  // The walk returns null both at its end and on failure; this code marks the normal end.
  EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(CRYPT_E_NOT_FOUND));
}

TEST_F(SystemStores, DuplicatesAreReferencesOfTheirOwn) {
  plat::UniqueCertStore store = OpenMy();
  ASSERT_TRUE(AddCert(store.get(), Cert("user"), CERT_STORE_ADD_NEW));
  ASSERT_TRUE(AddCert(store.get(), Cert("second"), CERT_STORE_ADD_NEW));
  // Keep a duplicate of the first context while the walk frees it.
  const plat::CERT_CONTEXT* first = plat::CertEnumCertificatesInStore(store.get(), nullptr);
  ASSERT_NE(first, nullptr);
  // Duplicating adds a reference and returns the same pointer, as the next line checks. This
  // reference belongs to the wrapper, the other one to the walk.
  plat::UniqueCertContext kept(plat::CertDuplicateCertificateContext(first));
  EXPECT_EQ(kept.get(), first);
  // Taken before the walk goes on, because the first step below gives up the walk's reference to
  // this context.
  const std::string keptSha1 = Thumbprint(first);
  // Each step frees the context passed in, starting with first. From then on only the duplicate
  // keeps it alive.
  for (const plat::CERT_CONTEXT* c = first; (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
  }
  store.reset();
  // Still whole after the walk and after the store handle is gone.
  EXPECT_EQ(Thumbprint(kept.get()), keptSha1);
  EXPECT_GT(kept->pCertInfo->SerialNumber.cbData, 0u);
}

TEST_F(SystemStores, AddedContextOutlivesTheStoreHandle) {
  plat::UniqueCertContext added;
  {
    plat::UniqueCertStore store = OpenMy();
    ASSERT_TRUE(AddCert(store.get(), Cert("user"), CERT_STORE_ADD_NEW, &added));
  }
  ASSERT_TRUE(added);
  EXPECT_EQ(Thumbprint(added.get()), Cert("user").Fact("sha1"));
  // Compares the whole encoding, so the bytes must still be readable although the store handle was
  // closed at the end of the block above.
  EXPECT_EQ(Bytes(added->pbCertEncoded, added->pbCertEncoded + added->cbCertEncoded), Cert("user").der);
}

// What a second add of the same certificate does to the first one's
// key-provider property and to the number of entries.
struct DispositionCase {
  const char* name;
  plat::DWORD disposition;
  // Whether the second add is accepted; if not, it must fail with CRYPT_E_EXISTS.
  bool succeeds;
  // Whether the stored certificate has the property after the second add. It is true for a refused
  // add too, since that leaves the first entry as it was.
  bool keepsProperty;
};

// GoogleTest finds this by its name and signature and prints the case's name in messages instead
// of the raw bytes of the structure.
void PrintTo(const DispositionCase& c, std::ostream* os) { *os << c.name; }

class Dispositions : public StoreTest, public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(Dispositions, SecondAddOfTheSameCertificate) {
  const DispositionCase& c = GetParam();
  plat::UniqueCertStore store = OpenMy();
  plat::UniqueCertContext first;
  ASSERT_TRUE(AddCert(store.get(), Cert("user"), CERT_STORE_ADD_NEW, &first));
  char16_t container[] = u"container-1";
  char16_t provider[] = u"Test Provider";
  plat::CRYPT_KEY_PROV_INFO info = KeyProvInfo(container, provider);
  ASSERT_TRUE(plat::CertSetCertificateContextProperty(first.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  // Gives up the first context before the second add, so that only the store's own entry still
  // carries the property.
  first.reset();

  plat::UniqueCertContext second;
  // Clears the error, so a code left over from an earlier call cannot pass for the one expected
  // below.
  plat::SetLastError(0);
  EXPECT_EQ(AddCert(store.get(), Cert("user"), c.disposition, &second), c.succeeds);
  if (c.succeeds) {
    ASSERT_TRUE(second);
    // Checks the context handed back by the add; the stored entry is checked separately at the
    // end.
    EXPECT_EQ(HasKeyProvInfo(second.get()), c.keepsProperty);
  } else {
    EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(CRYPT_E_EXISTS));
  }
  // A replacing context drops the old properties with its first property
  // write, or when it goes without one.
  second.reset();
  // Closed explicitly, because assigning directly would open the new handle while the old one was
  // still open.
  store.reset();
  store = OpenMy();
  // One thumbprint, not two: whatever the disposition, the second add must not leave a second
  // entry.
  EXPECT_EQ(ThumbprintsAmong(store.get(), {"user"}), ShaOf({"user"}));
  plat::UniqueCertContext stored = Find(store.get(), Cert("user"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(HasKeyProvInfo(stored.get()), c.keepsProperty);
}

// Only New refuses the second add, and only ReplaceExisting loses the property. UseExisting keeps
// the old entry, while ReplaceInherit replaces it but carries its properties over.
INSTANTIATE_TEST_SUITE_P(
    SameCertificate, Dispositions,
    ::testing::Values(DispositionCase{"New", CERT_STORE_ADD_NEW, false, true},
                      DispositionCase{"UseExisting", CERT_STORE_ADD_USE_EXISTING, true, true},
                      DispositionCase{"ReplaceExisting", CERT_STORE_ADD_REPLACE_EXISTING, true, false},
                      DispositionCase{"ReplaceInherit", CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES, true,
                                      true}),
    [](const ::testing::TestParamInfo<DispositionCase>& param) { return std::string(param.param.name); });

TEST_F(SystemStores, AddAlwaysKeepsBothCopiesInAMemoryStore) {
  plat::UniqueCertStore store = OpenMemory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(AddCert(store.get(), Cert("user"), CERT_STORE_ADD_ALWAYS));
  ASSERT_TRUE(AddCert(store.get(), Cert("user"), CERT_STORE_ADD_ALWAYS));
  // The store belongs to this test alone, so its whole contents can be compared without filtering
  // by name.
  EXPECT_EQ(Thumbprints(store.get()), ShaOf({"user", "user"}));
}

TEST_F(SystemStores, AddedContextBringsItsProperties) {
  plat::UniqueCertStore memory = OpenMemory();
  plat::UniqueCertContext source;
  ASSERT_TRUE(AddCert(memory.get(), Cert("second"), CERT_STORE_ADD_NEW, &source));
  char16_t container[] = u"container-2";
  char16_t provider[] = u"Test Provider";
  plat::CRYPT_KEY_PROV_INFO info = KeyProvInfo(container, provider);
  // Set on the context in the memory store only. The add below is given no property itself, so
  // what is found in the system store at the end must have come with the context.
  ASSERT_TRUE(plat::CertSetCertificateContextProperty(source.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));

  plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA");
  ASSERT_TRUE(plat::CertAddCertificateContextToStore(store.get(), source.get(), CERT_STORE_ADD_NEW, nullptr));
  plat::SetLastError(0);
  // Adding from a context follows the same rule as adding from encoded bytes: a certificate
  // already present is refused.
  EXPECT_FALSE(plat::CertAddCertificateContextToStore(store.get(), source.get(), CERT_STORE_ADD_NEW, nullptr));
  EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(CRYPT_E_EXISTS));
  store.reset();
  // The temporary store is closed at the end of this statement, and the context found in it stays
  // usable for the checks below.
  plat::UniqueCertContext stored = Find(OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA").get(), Cert("second"));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(HasKeyProvInfo(stored.get()));
}

TEST_F(SystemStores, DeletingADuplicateLeavesTheOriginalReadable) {
  plat::UniqueCertStore store = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"CA");
  ASSERT_TRUE(AddCert(store.get(), Cert("user"), CERT_STORE_ADD_NEW));
  ASSERT_TRUE(AddCert(store.get(), Cert("second"), CERT_STORE_ADD_NEW));
  plat::UniqueCertContext original = Find(store.get(), Cert("user"));
  ASSERT_TRUE(original);
  // The delete frees the context it is given. Passing a duplicate uses up that extra reference and
  // leaves original with its own, which the wrapper frees later.
  EXPECT_TRUE(plat::CertDeleteCertificateFromStore(plat::CertDuplicateCertificateContext(original.get())));
  EXPECT_EQ(Thumbprint(original.get()), Cert("user").Fact("sha1"));
  // Checked first on the handle that deleted, then on a new one, so the entry must be gone from
  // both the open store and the stored one.
  EXPECT_EQ(ThumbprintsAmong(store.get(), {"user", "second"}), ShaOf({"second"}));
  store.reset();
  EXPECT_EQ(ThumbprintsAmong(OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"CA").get(), {"user", "second"}),
            ShaOf({"second"}));
}

TEST_F(SystemStores, Pkcs7BundleReadsAsAStoreInBundleOrder) {
  plat::UniqueCertStore bundle = OpenBundle(ReadBytes(PkiPath("bundle.p7b")), CERT_STORE_READONLY_FLAG);
  ASSERT_TRUE(bundle) << std::hex << plat::GetLastError();
  if (kUnderWine) {
    // Wine's crypt32 enumerates a bundle from its last certificate to its
    // first, and lets a read-only bundle store take new certificates.
    EXPECT_EQ(Thumbprints(bundle.get()), ShaOf({"nokey", "second", "user", "ca"}));
  } else {
    EXPECT_EQ(Thumbprints(bundle.get()), ShaOf({"ca", "user", "second", "nokey"}));
    EXPECT_FALSE(AddCert(bundle.get(), Cert("expired"), CERT_STORE_ADD_NEW));
  }

  // Its certificates go into a system store like any other.
  plat::UniqueCertStore ca = OpenSystemStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA");
  // The walk keeps ownership of each context and frees it on the next step; adding it to the other
  // store does not take it over.
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(bundle.get(), c)) != nullptr;) {
    EXPECT_TRUE(plat::CertAddCertificateContextToStore(ca.get(), c, CERT_STORE_ADD_NEW, nullptr));
  }
  // The order in the system store does not matter here, so each certificate is counted instead:
  // exactly one copy, neither lost nor doubled. Other entries are ignored.
  std::vector<std::string> stored = Thumbprints(ca.get());
  for (const std::string& sha1 : ShaOf({"ca", "user", "second", "nokey"})) {
    EXPECT_EQ(std::count(stored.begin(), stored.end(), sha1), 1) << sha1;
  }
}

TEST_F(SystemStores, GarbageIsNoBundle) {
  const Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x05};
  // Opening must fail outright with a null store; an empty store in its place would hide the bad
  // input.
  EXPECT_FALSE(OpenBundle(garbage, CERT_STORE_READONLY_FLAG));
}

TEST_F(SystemStores, TwoProcessesAddingAtOnceStoreEachCertificateOnce) {
  std::vector<std::string> args = {"add"};
  for (const char* name : {"user", "second", "nokey", "expired", "attributes", "quoting"}) {
    args.push_back(PkiPath(std::string(name) + ".der"));
  }
  plat::ChildProcess a;
  plat::ChildProcess b;
  // Both processes get the same list and are started before either one's output is read, so that
  // their adds can overlap.
  ASSERT_TRUE(a.Start(ProbeProgram(), args));
  ASSERT_TRUE(b.Start(ProbeProgram(), args));
  std::string output;
  for (plat::ChildProcess* p : {&a, &b}) {
    p->CloseInput();
    char buffer[4096];
    // A short count marks the last piece of output and zero the end, so the loop takes everything
    // a process prints before waiting for it.
    for (std::size_t n; (n = p->ReadExactly(buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    EXPECT_EQ(p->Wait(), 0);
  }
  std::size_t added = 0;
  std::size_t exists = 0;
  for (std::size_t pos = 0; pos < output.size();) {
    std::size_t end = output.find('\n', pos);
    // If the last line has no newline, end is npos; substr then stops at the end of the text and
    // the position below moves there, which ends the loop.
    std::string line = output.substr(pos, end - pos);
    added += line == "added";
    // This is CRYPT_E_EXISTS as the probe prints it, the answer to adding a certificate that the
    // other process has already stored.
    exists += line == "error=80092005";
    pos = end == std::string::npos ? output.size() : end + 1;
  }
  // Two processes with six files each print twelve lines. Each certificate must be added by one
  // process and refused to the other, which makes six of each whoever comes first.
  EXPECT_EQ(added, 6u) << output;
  EXPECT_EQ(exists, 6u) << output;
  // The store itself must agree with the reports: a certificate stored by both processes would be
  // listed twice and raise the count above six.
  EXPECT_EQ(ThumbprintsAmong(OpenMy().get(), {"user", "second", "nokey", "expired", "attributes", "quoting"}).size(), 6u);
}

}  // namespace
}  // namespace store_test
