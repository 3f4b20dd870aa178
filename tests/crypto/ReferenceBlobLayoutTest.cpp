// The reference blobs as data, at both widths of the address field: a
// 32-bit process builds 20 and 24 octets, a 64-bit one 24 and 28; each
// width's layout is read exactly, and a blob of the other width's size is
// refused rather than read across.
#include <gtest/gtest.h>

#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/ReferenceBlobs.h"
#include "tests/support/Hex.h"

namespace crypto_test {
namespace {

using plat::crypto_provider::ReadReferenceBlob;
using plat::crypto_provider::ReferenceBlob;
using plat::crypto_provider::Status;
using testing_support::FromHex;

// One blob, the address width in bytes to read it at, and the expected result. A status of 0 means
// success; for other values the test stops after comparing the status, so the remaining fields are
// just filled with zeros.
struct LayoutCase {
  const char* what;
  const char* hex;
  std::size_t width;
  Status status;
  plat::ALG_ID algId;
  plat::DWORD keyBits;
  plat::DWORD dataBits;
  std::uint64_t address;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

const Status kBadData = static_cast<Status>(NTE_BAD_DATA);
const Status kBadAlgId = static_cast<Status>(NTE_BAD_ALGID);

// Numbers are stored low byte first: 00be0000 is 0xbe00, 00040000 is 0x400 or 1024 bits, and
// 60090000 is 0x960 or 2400 bits, the 300 octets of the RSA case. The odd length 01040000 is 1025
// bits. RSA blobs carry one more DWORD than SM2 ones, the key length, so 24 octets can be SM2 at
// 64 bits or RSA at 32: size alone does not tell the width.
const LayoutCase kCases[] = {
    {"SM2, 32-bit: 20 octets", "07020100" "00be0000" "00be0000" "00040000" "78563412", 4, 0, CALG_SM2_KEYX, 0, 1024,
     0x12345678},
    {"SM2, 64-bit: 24 octets", "07020100" "00be0000" "00be0000" "00040000" "f0debc9a78563412", 8, 0, CALG_SM2_KEYX, 0,
     1024, 0x123456789abcdef0},
    {"RSA, 32-bit: 24 octets, 2048-bit key, 300-octet structure", "07020100" "00a40000" "00a40000" "00080000"
     "60090000" "78563412", 4, 0, CALG_RSA_KEYX, 2048, 2400, 0x12345678},
    {"RSA, 64-bit: 28 octets", "07020100" "00a40000" "00a40000" "00080000" "60090000" "f0debc9a78563412", 8, 0,
     CALG_RSA_KEYX, 2048, 2400, 0x123456789abcdef0},
    {"SM2 of 32-bit size read at 64 bits", "07020100" "00be0000" "00be0000" "00040000" "78563412", 8, kBadData, 0, 0,
     0, 0},
    {"RSA of 64-bit size read at 32 bits", "07020100" "00a40000" "00a40000" "00080000" "60090000" "f0debc9a78563412",
     4, kBadData, 0, 0, 0, 0},
    {"not marked as a reference", "07020000" "00be0000" "00be0000" "00040000" "f0debc9a78563412", 8, kBadData, 0, 0,
     0, 0},
    {"the two ALG_IDs differ", "07020100" "00be0000" "00a40000" "00040000" "f0debc9a78563412", 8, kBadAlgId, 0, 0, 0,
     0},
    {"length not whole octets", "07020100" "00be0000" "00be0000" "01040000" "f0debc9a78563412", 8, kBadData, 0, 0, 0,
     0},
    {"no address", "07020100" "00be0000" "00be0000" "00040000" "0000000000000000", 8, kBadData, 0, 0, 0, 0},
};

class ReferenceBlobLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ReferenceBlobLayoutTest, ReadsTheFieldsAtTheGivenWidth) {
  const LayoutCase& c = GetParam();
  std::vector<std::uint8_t> blob = FromHex(c.hex);
  ReferenceBlob read;
  ASSERT_EQ(ReadReferenceBlob(blob, c.width, &read), c.status);
  // After an expected refusal there are no fields to compare.
  if (c.status != 0) return;
  // Ties the size calculation to the reader: both must agree on the length for this algorithm and
  // width.
  EXPECT_EQ(blob.size(), plat::crypto_provider::ReferenceBlobSize(c.algId, c.width));
  EXPECT_EQ(read.algId, c.algId);
  EXPECT_EQ(read.keyBits, c.keyBits);
  EXPECT_EQ(read.dataBits, c.dataBits);
  EXPECT_EQ(read.address, c.address);
}

INSTANTIATE_TEST_SUITE_P(Widths, ReferenceBlobLayoutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& p) {
                           std::string n = p.param.what;
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "RSA, 64-bit: 28 octets" becomes "RSA__64_bit__28_octets". Two
                           // descriptions must not become equal this way, because test names have
                           // to be unique.
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

}  // namespace
}  // namespace crypto_test
