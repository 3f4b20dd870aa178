#pragma once
// The environment the tests run in: which platform stands behind the
// platform layer, and the process's environment variables (inherited by the
// programs a test starts).
#include <string>

namespace testing_support {

// Set by the build: Wine's providers and stores stand behind the platform layer.
inline constexpr bool kUnderWine = VARNEL_TEST_UNDER_WINE != 0;

// Sets a variable; a test failure when it cannot be set.
void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace testing_support
