#pragma once
// The installed cryptographic service providers as one text, "||" between
// names, in the platform's enumeration order.
#include <memory>

#include "core/ResultCodes.h"

// On success pwszCSPNames holds a new NUL-terminated text (empty when no
// provider is installed). A provider index whose name size cannot be read is
// skipped; a name that cannot be read fails the whole list.
ZUVO_RESULT GetAllCSPName(std::unique_ptr<char16_t[]>& pwszCSPNames);
