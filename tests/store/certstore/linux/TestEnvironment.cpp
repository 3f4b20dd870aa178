/*
 * Sets a variable of this process, replacing a value already there.
 */
#include "tests/store/certstore/TestEnvironment.h"

#include <cstdlib>

namespace store_test {

void SetEnvironment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

}  // namespace store_test
