// The JSON layer, byte for byte: request texts in, response texts out.
#include <gtest/gtest.h>

#include <cstring>

#include "core/ResultCodes.h"
#include "host/JSONUtility.h"
#include "host/VexilHost.h"

namespace {

// Checks the JSON layer without a process or pipes, by comparing exact texts. Whole requests go
// through parsing and answering in one call; the other tests take the steps singly: splitting a
// request into name, params and identifier, building a response, printing it, and reading single
// parameters by position. Requests that fail get a text from a fixed pattern with a space after
// each comma, while answered methods are printed from a JSON tree without spaces, so the two
// styles must not be mixed up in expected texts.
std::string Respond(const char* request) {
  CBuffer text(static_cast<char*>(std::calloc(std::strlen(request) + 1, 1)));
  std::strcpy(text.get(), request);
  CBuffer response;
  // The request text is moved in, so the callee owns it from here. The return value is 0 even when
  // the answer reports an error, because producing that answer is itself a success.
  EXPECT_EQ(ParseAndRespondRequest(std::move(text), &response), 0);
  // Keeps a missing response apart from an empty one in the failure message.
  return response ? std::string(response.get()) : std::string("<none>");
}

struct RequestCase {
  const char* request;
  const char* response;
};

class FixedFailure : public ::testing::TestWithParam<RequestCase> {};

TEST_P(FixedFailure, AnswersWithTheFixedText) { EXPECT_EQ(Respond(GetParam().request), GetParam().response); }

// A request is usable only if function is a string, params is present and randomId, when given, is
// a string. One wrong member voids the rest: with a randomId of 7 even the valid name is not
// echoed. Member names match in any letter case, params may be an object, and an empty randomId is
// left out of the answer.
INSTANTIATE_TEST_SUITE_P(
    Requests, FixedFailure,
    ::testing::Values(
        RequestCase{"not json", R"({"function":"", "errorcode":-2146893779, "result":false})"},
        RequestCase{"", R"({"function":"", "errorcode":-2146893779, "result":false})"},
        RequestCase{R"({"params":[]})", R"({"function":"", "errorcode":-2146893779, "result":false})"},
        RequestCase{R"({"function":"X"})", R"({"function":"", "errorcode":-2146893779, "result":false})"},
        RequestCase{R"({"function":5,"params":[]})", R"({"function":"", "errorcode":-2146893779, "result":false})"},
        RequestCase{R"({"function":"X","params":[],"randomId":7})",
                    R"({"function":"", "errorcode":-2146893779, "result":false})"},
        RequestCase{R"({"function":"Unknown","params":[],"randomId":"id-1"})",
                    R"({"function":"Unknown", "errorcode":-2146893779, "result":false, "randomId":"id-1"})"},
        RequestCase{R"({"FUNCTION":"Unknown","PARAMS":{},"RANDOMID":""})",
                    R"({"function":"Unknown", "errorcode":-2146893779, "result":false})"},
        // Inserted strings are escaped so the page can still parse the answer.
        RequestCase{R"({"function":"a\"b\\c","params":[],"randomId":"q\""})",
                    R"({"function":"a\"b\\c", "errorcode":-2146893779, "result":false, "randomId":"q\""})"},
        RequestCase{R"({"function":"名","params":[]})", R"({"function":"名", "errorcode":-2146893779, "result":false})"},
        // Ill-formed UTF-8 is not echoed: each bad sequence (a surrogate and a
        // code point above U+10FFFF count as one) becomes U+FFFD.
        RequestCase{"{\"function\":\"a\xFF\xC3(\",\"params\":[],\"randomId\":\"\xED\xA0\x80-\xF4\x90\x80\x80\"}",
                    "{\"function\":\"a\xEF\xBF\xBD\xEF\xBF\xBD(\", \"errorcode\":-2146893779, \"result\":false, "
                    "\"randomId\":\"\xEF\xBF\xBD-\xEF\xBF\xBD\"}"},
        // The request identifier of an answered method likewise.
        RequestCase{"{\"function\":\"ZUVO_GetVersion\",\"params\":[],\"randomId\":\"r\xC0\xAF\"}",
                    "{\"function\":\"ZUVO_GetVersion\",\"errorcode\":0,\"result\":\"3.2.0.3\",\"randomId\":\"r\xEF\xBF\xBD\xEF\xBF\xBD\"}"}),
    [](const ::testing::TestParamInfo<RequestCase>& param) { return "case" + std::to_string(param.index); });

TEST(ParseRequest, HandsOutNameParamsAndIdentifier) {
  CBuffer name, id;
  JsonPtr params;
  // params comes out as a tree of its own that the caller owns. Its items are not flattened: the
  // plain number and the object with "param" count as one each.
  ASSERT_EQ(ParseRequestMsgToJSON(R"({"function":"F","params":[1,{"param":"x"}],"randomId":"r"})", &name, &params, &id), 0);
  EXPECT_STREQ(name.get(), "F");
  EXPECT_STREQ(id.get(), "r");
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(cJSON_GetArraySize(params.get()), 2);
}

TEST(ParseRequest, MissingTextIsInvalidParameter) {
  // Null and empty text are refused as a bad argument with 87, before any parsing. Text that is
  // present but not JSON gives -1.
  EXPECT_EQ(ParseRequestMsgToJSON(nullptr, nullptr, nullptr, nullptr), 87);
  EXPECT_EQ(ParseRequestMsgToJSON("", nullptr, nullptr, nullptr), 87);
  EXPECT_EQ(ParseRequestMsgToJSON("{", nullptr, nullptr, nullptr), -1);
}

// The "F" passed here never shows in the expected texts: the name printed is the one already
// inside the response tree. Without an id the randomId member is left out.
std::string Print(cJSON* response, const char* id = nullptr) {
  CBuffer text;
  EXPECT_EQ(ConvertJSONToResponseMsg("F", id, response, &text), 0);
  return text ? std::string(text.get()) : std::string();
}

TEST(ConstructResponse, ValuesOfEachTypeInMemberOrder) {
  JsonPtr r;
  // r is used again for each value below; every successful call replaces the tree it held.
  ASSERT_EQ(ConstructResponseJSON(&r, "ZUVO_GetVersion", 0, cJSON_String, "3.2.0.3"), 0);
  EXPECT_EQ(Print(r.get(), "id"), R"({"function":"ZUVO_GetVersion","errorcode":0,"result":"3.2.0.3","randomId":"id"})");

  // The value is passed as an untyped pointer and the type argument says what it points to: one
  // octet for a boolean, a double for cJSON_Number, 32 bits for kResultTypeInt32. A mismatch would
  // not be caught by the compiler.
  unsigned char flag = 1;
  ASSERT_EQ(ConstructResponseJSON(&r, "B", 0, cJSON_True, &flag), 0);
  EXPECT_EQ(Print(r.get()), R"({"function":"B","errorcode":0,"result":true})");
  flag = 0;
  ASSERT_EQ(ConstructResponseJSON(&r, "B", 0, cJSON_False, &flag), 0);
  EXPECT_EQ(Print(r.get()), R"({"function":"B","errorcode":0,"result":false})");

  double d = 1.5;
  ASSERT_EQ(ConstructResponseJSON(&r, "D", 0, cJSON_Number, &d), 0);
  EXPECT_EQ(Print(r.get()), R"({"function":"D","errorcode":0,"result":1.5})");

  std::int32_t n = -7;
  ASSERT_EQ(ConstructResponseJSON(&r, "N", 0, kResultTypeInt32, &n), 0);
  EXPECT_EQ(Print(r.get()), R"({"function":"N","errorcode":0,"result":-7})");

  // A null value is not an error: the response reports success and simply has no result member.
  ASSERT_EQ(ConstructResponseJSON(&r, "V", 0, cJSON_String, nullptr), 0);
  EXPECT_EQ(Print(r.get()), R"({"function":"V","errorcode":0})");
}

TEST(ConstructResponse, FailureCodeAlwaysCarriesFalse) {
  JsonPtr r;
  // The type and the value are valid here and would be printed under code 0. With a failure code
  // neither is used.
  ASSERT_EQ(ConstructResponseJSON(&r, "F", ZUVO_E_INVALID_KEY_ALG, cJSON_String, "ignored"), 0);
  EXPECT_EQ(Print(r.get()), R"({"function":"F","errorcode":-1610144767,"result":false})");
}

TEST(ConstructResponse, RefusesMissingNameAndUnknownType) {
  JsonPtr r;
  EXPECT_EQ(ConstructResponseJSON(&r, "", 0, cJSON_String, "x"), 87);
  EXPECT_EQ(ConstructResponseJSON(&r, nullptr, 0, cJSON_String, "x"), 87);
  int v = 0;
  // 42 is not one of the known types. This gives -1, while a missing name gives 87, and in each
  // case r stays null.
  EXPECT_EQ(ConstructResponseJSON(&r, "F", 0, 42, &v), -1);
  EXPECT_EQ(r, nullptr);
}

// Parameter accessors over one params array.
class Accessors : public ::testing::Test {
 protected:
  void SetUp() override {
    // One item for each case, addressed by index: 0 a fraction, 1 and 3 objects with "param", 2 a
    // bare string, 4 a boolean, 5 an object without "param", 6 zero, 7 a number below the int
    // range. Index 8 is the first one past the end.
    params.reset(cJSON_Parse(R"([1024.9, {"param":"name"}, "bare", {"param":5}, true, {"x":1}, 0, -3e9])"));
    ASSERT_NE(params, nullptr);
  }
  JsonPtr params;
};

// A string is taken bare or from an object's "param". An item of another type gives the type
// error, while a bad index or a missing array gives 87, so a caller can tell a wrong parameter
// from an absent one.
TEST_F(Accessors, Strings) {
  CBuffer s;
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(params.get(), 1, &s), 0);
  EXPECT_STREQ(s.get(), "name");
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(params.get(), 2, &s), 0);
  EXPECT_STREQ(s.get(), "bare");
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(params.get(), 0, &s), ZUVO_E_JSON_ITEM_TYPE);
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(params.get(), 3, &s), ZUVO_E_JSON_ITEM_TYPE);
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(params.get(), 4, &s), ZUVO_E_JSON_ITEM_TYPE);
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(params.get(), 8, &s), 87);
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(params.get(), -1, &s), 87);
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(nullptr, 0, &s), 87);
}

TEST_F(Accessors, Integers) {
  int n = 0;
  EXPECT_EQ(ConverJSONArrayItemtoint(params.get(), 0, &n), 0);
  // The fraction is cut off, not rounded: 1024.9 gives 1024.
  EXPECT_EQ(n, 1024);
  EXPECT_EQ(ConverJSONArrayItemtoint(params.get(), 3, &n), 0);
  EXPECT_EQ(n, 5);
  // A marker value. The call for the 0 item succeeds without writing, so a caller must set its
  // default beforehand and cannot tell a sent 0 from that default.
  n = 77;
  EXPECT_EQ(ConverJSONArrayItemtoint(params.get(), 6, &n), 0);
  EXPECT_EQ(n, 77) << "a value of 0 leaves the caller's variable alone";
  EXPECT_EQ(ConverJSONArrayItemtoint(params.get(), 7, &n), 0);
  // -3e9 does not fit and is held at the smallest int. It is written as a subtraction because
  // 2147483648 is itself too large for an int literal.
  EXPECT_EQ(n, -2147483647 - 1);
  EXPECT_EQ(ConverJSONArrayItemtoint(params.get(), 1, &n), ZUVO_E_JSON_ITEM_TYPE);
  EXPECT_EQ(ConverJSONArrayItemtoint(params.get(), 5, &n), ZUVO_E_JSON_ITEM_TYPE);
  EXPECT_EQ(ConverJSONArrayItemtoint(params.get(), 8, &n), 87);
  JsonPtr empty(cJSON_Parse("[]"));
  EXPECT_EQ(ConverJSONArrayItemtoint(empty.get(), 0, &n), 87);
}

TEST_F(Accessors, ObjectParamsCountInDocumentOrder) {
  // The names are in reverse alphabetical order on purpose: index 0 must give 2048 from "b", so
  // position counts and names do not.
  JsonPtr object(cJSON_Parse(R"({"b":2048,"a":"csp"})"));
  int n = 0;
  CBuffer s;
  EXPECT_EQ(ConverJSONArrayItemtoint(object.get(), 0, &n), 0);
  EXPECT_EQ(n, 2048);
  EXPECT_EQ(ConverJSONArrayItemtoNULLEndString(object.get(), 1, &s), 0);
  EXPECT_STREQ(s.get(), "csp");
}

}  // namespace
