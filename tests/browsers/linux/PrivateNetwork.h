#pragma once
// Browsers reach out to the internet as they start. The tests run them in a
// network namespace of their own whose only interface is loopback.
#include <string>

namespace browsers {

// Moves this process (call before any thread starts) into a new network
// namespace and brings its loopback up; as a user who may not, inside a new
// user namespace too. false with the reason when it cannot.
bool EnterPrivateNetwork(std::string* pWhy);

// true when the only interface this process sees is lo.
bool OnlyLoopback();

}  // namespace browsers
