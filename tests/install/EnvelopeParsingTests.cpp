// The envelope readers and the certificate text, as a table of envelope
// texts: field forms, commas, counted lengths, the final comma, element
// objects, and what each of the two readers makes of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/EnvelopeParsing.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/support/FileContents.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds envelope texts out of key octets and checks what the basic and the extended reader get
// back from them. Tlv and ElementObject wrap a key in DER, ElementText turns that into Base64 with
// commas, and Counted puts a 16-character length in front; three 16-character type fields open the
// envelope. The table's cases alter one of these layers and go to both readers in turn. Two
// further tests cover a single number field and the certificate text. The constants are built from
// one another at start-up, so each must stay below those it uses.
std::string Base64(const Bytes& data) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    std::uint32_t v = data[i] << 16;
    if (i + 1 < data.size()) v |= data[i + 1] << 8;
    if (i + 2 < data.size()) v |= data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    // A last group of one octet ends in two padding characters, one of two octets in one: {0x01}
    // gives AQ==.
    out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Writes the length as a single octet, which is valid DER only up to 127 octets of content. The
// 100-octet session key stays within that: 102 octets as an OCTET STRING, 105 with the INTEGER
// before it.
Bytes Tlv(std::uint8_t tag, const Bytes& content) {
  Bytes out{tag, static_cast<std::uint8_t>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// SEQUENCE { INTEGER 1, OCTET STRING payload }
Bytes ElementObject(const Bytes& payload) { return Tlv(0x30, Cat({Tlv(0x02, {1}), Tlv(0x04, payload)})); }

const Bytes kSessionKey(100, 0x5A);  // short-form lengths throughout
const Bytes kPrivateKey = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};

// The text may have at most 16 characters; with more, the unsigned subtraction wraps and the
// string constructor throws.
std::string Field(const std::string& text) { return text + std::string(16 - text.size(), ' '); }
// Not for negative numbers: the zeros would land before the minus sign, which is why the table
// spells out its negative length by hand.
std::string Number(long long n) {
  std::string digits = std::to_string(n);
  return std::string(16 - digits.size(), '0') + digits;
}
// The counted element: its length field and text (a comma after every 20
// characters and at the end, unless told otherwise).
std::string Counted(const std::string& text) { return Number(static_cast<long long>(text.size())) + text; }
// The comma goes before characters 20, 40 and so on, so a text whose length is a multiple of 20
// does not end in two. For the private key, 17 octets of DER give 24 Base64 characters, one inner
// comma and the final one: a counted length of 26.
std::string ElementText(const Bytes& der, bool finalComma = true) {
  std::string b64 = Base64(der), out;
  for (std::size_t i = 0; i < b64.size(); ++i) {
    if (i != 0 && i % 20 == 0) out += ',';
    out += b64[i];
  }
  return finalComma ? out + "," : out;
}
const std::string kTypes = Number(1) + Number(2) + Number(306);
const std::string kSession = Counted(ElementText(ElementObject(kSessionKey)));
const std::string kPrivate = Counted(ElementText(ElementObject(kPrivateKey)));

struct Case {
  const char* name;
  std::string envelope;
  ZUVO_RESULT basic;     // the basic reader's result
  ZUVO_RESULT extended;  // the extended reader's
  plat::ALG_ID algorithm = CALG_3DES;  // on success
  bool sessionKeyDecoded = true;       // extended reader: a session key came out
};

// Found by GoogleTest through the type's namespace; a failure then shows the case's name and not
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr ZUVO_RESULT kImport = ZUVO_E_IMPORT_ENCRYPT_CERT;

// The type fields are, in order, device, encryption and session key type. A session key type of 0
// divides the readers: the basic one refuses it, the extended one succeeds with algorithm 0 and no
// session key, even if the envelope holds one. An element of length zero gives E_FAIL under type
// 306, but is accepted for the session key under type 0. Malformed lengths and elements give
// kImport: {0x30, 0x7F, 0x01}, for one, announces 127 octets and has one.
const Case kCases[] = {
    {"Canonical", kTypes + kSession + kPrivate, ZUVO_OK, ZUVO_OK},
    {"FieldsWithTrailingBlanks", Field("1") + Field("2") + Field("306") + kSession + kPrivate, ZUVO_OK, ZUVO_OK},
    {"FieldsWithLeadingBlanks", "               0" + std::string(15, ' ') + "1" + std::string(13, ' ') + "306" +
                                    kSession + kPrivate,
     ZUVO_OK, ZUVO_OK},
    {"FieldWithSign", Number(2) + "+000000000000001" + Number(306) + kSession + kPrivate, ZUVO_OK, ZUVO_OK},
    {"FieldWithoutDigitsReadsZero", Field("x1") + Number(1) + Number(306) + kSession + kPrivate, ZUVO_OK, ZUVO_OK},
    {"TextAfterTheElementsIsIgnored", kTypes + kSession + kPrivate + "trailing text", ZUVO_OK, ZUVO_OK},
    {"NoCommasInsideElements",
     kTypes + Counted(Base64(ElementObject(kSessionKey)) + ",") + Counted(Base64(ElementObject(kPrivateKey)) + ","),
     ZUVO_OK, ZUVO_OK},
    {"ElementTagsAreNotChecked",
     kTypes + kSession + Counted(ElementText(Tlv(0x30, Cat({Tlv(0x04, {9}), Tlv(0x04, kPrivateKey)})))), ZUVO_OK,
     ZUVO_OK},
    {"DeviceType3", Number(3) + Number(1) + Number(306) + kSession + kPrivate, ZUVO_E_INVALID_KEY_DEVICE_TYPE,
     ZUVO_E_INVALID_KEY_DEVICE_TYPE},
    {"EncryptType0", Number(0) + Number(0) + Number(306) + kSession + kPrivate, ZUVO_E_INVALID_KEY_ENCRYPT_TYPE,
     ZUVO_E_INVALID_KEY_ENCRYPT_TYPE},
    {"SessionKeyType0", Number(0) + Number(1) + Number(0) + kSession + kPrivate, ZUVO_E_INVALID_SESSION_KEY_TYPE,
     ZUVO_OK, 0, false},
    {"SessionKeyType0WithoutSessionKey", Number(0) + Number(1) + Number(0) + Number(0) + kPrivate,
     ZUVO_E_INVALID_SESSION_KEY_TYPE, ZUVO_OK, 0, false},
    {"SessionKeyType305", Number(0) + Number(1) + Number(305) + kSession + kPrivate, ZUVO_E_INVALID_SESSION_KEY_TYPE,
     ZUVO_E_INVALID_SESSION_KEY_TYPE},
    {"MissingFinalComma", kTypes + Counted(ElementText(ElementObject(kSessionKey), false)) + kPrivate, kImport,
     kImport},
    {"MissingFinalCommaOfPrivateKey", kTypes + kSession + Counted(ElementText(ElementObject(kPrivateKey), false)),
     kImport, kImport},
    {"EmptySessionKeyElement", kTypes + Number(0) + kPrivate, E_FAIL, E_FAIL},
    {"EmptyPrivateKeyElement", kTypes + kSession + Number(0), E_FAIL, E_FAIL},
    {"LengthBeyondTheText", kTypes + Number(10000) + "MAo=," + kPrivate, kImport, kImport},
    {"NegativeLength", kTypes + "-000000000000001" + kSession.substr(16) + kPrivate, kImport, kImport},
    {"NoRoomForTheSecondLength", kTypes + kSession + "000000000", kImport, kImport},
    {"NothingAfterTheTypes", kTypes, kImport, kImport},
    {"ShorterThanTheTypes", Number(1) + Number(2) + "306", kImport, kImport},
    {"ElementOfThreeElements",
     kTypes + kSession +
         Counted(ElementText(Tlv(0x30, Cat({Tlv(0x02, {1}), Tlv(0x04, kPrivateKey), Tlv(0x04, {1})})))),
     kImport, kImport},
    {"SessionElementOfOneElement", kTypes + Counted(ElementText(Tlv(0x30, Tlv(0x04, kSessionKey)))) + kPrivate,
     kImport, kImport},
    {"ElementThatIsNoDer", kTypes + kSession + Counted(ElementText({0x30, 0x7F, 0x01})), kImport, kImport},
};

class EnvelopeText : public ::testing::TestWithParam<Case> {};

TEST_P(EnvelopeText, BothReadersGiveTheExpectedParts) {
  const Case& c = GetParam();
  const std::u16string text = plat::Utf8ToU16(c.envelope);
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended reader" : "basic reader");
    // Made anew for each reader, so nothing the basic reader stored can pass for a result of the
    // extended one.
    EnvelopeParts parts;
    ZUVO_RESULT hr = extended ? ParseEncryptCertPrivateKeyDataEx(text, parts) : ParseEncryptCertPrivateKeyData(text, parts);
    const ZUVO_RESULT expected = extended ? c.extended : c.basic;
    // A mismatch ends the test here, so after a failure of the basic reader the extended one is
    // not run.
    ASSERT_EQ(hr, expected) << std::hex << hr;
    if (hr != ZUVO_OK) continue;
    EXPECT_EQ(parts.algSessionKey, c.algorithm);
    EXPECT_EQ(Bytes(parts.encryptedPrivateKey.pb.get(), parts.encryptedPrivateKey.pb.get() + parts.encryptedPrivateKey.cb),
              kPrivateKey);
    const Bytes session(parts.encryptedSessionKey.pb.get(),
                        parts.encryptedSessionKey.pb.get() + parts.encryptedSessionKey.cb);
    // Only the extended reader may come back without a session key; a count of zero then makes an
    // empty vector, even from a null pointer.
    EXPECT_EQ(session, extended && !c.sessionKeyDecoded ? Bytes{} : kSessionKey);
  }
}

INSTANTIATE_TEST_SUITE_P(Envelopes, EnvelopeText, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(EnvelopeFields, ReadLikeTheCLibrary) {
  // Blanks and a sign may come first, and reading stops at the first other character: "\t +12x"
  // gives 12. No digits give 0, and a value too large for 32 bits stops at the nearest limit and
  // does not wrap round.
  const std::pair<const char*, int> kFields[] = {
      {"0000000000000306", 306}, {"306             ", 306}, {"             306", 306}, {"\t +12x          ", 12},
      {"-0000000000000012", -12}, {"                ", 0},   {"abc             ", 0},   {"9999999999999999", INT32_MAX},
      {"-999999999999999", INT32_MIN}};
  for (auto [field, value] : kFields) EXPECT_EQ(ReadDecimalField(plat::Utf8ToU16(field)), value) << field;
}

TEST(EncryptionCertificateText, CommasAnywhereAreDroppedBeforeDecoding) {
  const Bytes der = testing_support::ReadBytes(std::string(VARNEL_KEY_FIXTURES) + "/cert.der");
  std::string text = Base64(der);
  // The second insertion moves this comma to index 6, so the text has one at the start, one inside
  // a Base64 group of four and two at the end.
  text.insert(5, ",");
  text.insert(0, ",");
  text += ",,";
  std::u16string wide = plat::Utf8ToU16(text);
  OwnedBytes decoded;
  ASSERT_EQ(ParseEncryptCertPublicKeyCert(wide, decoded), ZUVO_OK);
  EXPECT_EQ(Bytes(decoded.pb.get(), decoded.pb.get() + decoded.cb), der);
  // The commas are taken out of the caller's own string, so the argument is changed by the call.
  EXPECT_EQ(wide.find(u','), std::u16string::npos);
  std::u16string empty;
  EXPECT_EQ(ParseEncryptCertPublicKeyCert(empty, decoded), E_FAIL);
}

}  // namespace
