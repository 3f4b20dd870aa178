/*
 * Sets variables through the platform layer; a failed assertion ends only SetEnvironment, and the
 * calling test runs on.
 */
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include "platform/Environment.h"

namespace testing_support {

void SetEnvironment(const std::string& name, const std::string& value) {
  ASSERT_TRUE(plat::SetEnvironmentValue(name.c_str(), value.c_str())) << name;
}

}  // namespace testing_support
