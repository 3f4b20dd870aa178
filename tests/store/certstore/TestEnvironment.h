#pragma once
// Environment variables of the test process (inherited by the processes it starts).
#include <string>

namespace store_test {

void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace store_test
