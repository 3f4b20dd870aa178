// The key-generation permission probe through the real host: it answers
// true, leaves no key container behind and does not change the last result.
// It counts the user's containers, so it runs alone.
#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {
namespace {

using Permission = AgentFlowTest;

TEST_F(Permission, ProbeLeavesNoContainerAndKeepsTheLastResult) {
  EXPECT_EQ(Call(Request("ZUVO_SetKeyAlgorithm", "[\"RSA1\"]")),
            R"({"function":"ZUVO_SetKeyAlgorithm","errorcode":-1610144767,"result":false})");
  const std::size_t before = CountKeyContainers();
  EXPECT_EQ(Call(Request("ZUVO_HavePermissiontoGenerateKeyPair", "[]", "p1")),
            R"({"function":"ZUVO_HavePermissiontoGenerateKeyPair","errorcode":0,"result":true,"randomId":"p1"})");
  EXPECT_EQ(CountKeyContainers(), before);
  EXPECT_EQ(Call(Request("GetLastErrorDesc", "[]")),
            R"~({"function":"ZUVO_GetLastErrorDesc","errorcode":0,"result":"Invalid key algorithm.\n(0xa0072401)"})~");
}

}  // namespace
}  // namespace agentflow
