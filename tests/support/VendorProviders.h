#pragma once
// Whether our vendor providers stand behind the platform layer: on Linux as
// part of our providers, on Windows as the CSP DLLs the test prefix
// registers first (the fixture vendor_providers).
namespace testing_support {

// The SM2 vendor provider is listed.
bool VendorProvidersInstalled();

}  // namespace testing_support
