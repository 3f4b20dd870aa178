#pragma once
// The process environment, as the C run-time's getenv sees it.
namespace plat {

// Sets (or, for a null value, removes) a variable; false on failure.
bool SetEnvironmentValue(const char* pszName, const char* pszValue);

}  // namespace plat
