/*
 * Sets a variable through the C runtime, where an empty value removes it.
 */
#include "tests/store/certstore/TestEnvironment.h"

#include <stdlib.h>

namespace store_test {

void SetEnvironment(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }

}  // namespace store_test
