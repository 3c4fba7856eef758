// New unique identifiers as upper-case text, the form the system stores as record and profile
// keys: "1B4E28BA-2FA1-41D2-883F-0016D3CCA427" (random, version 4).
#pragma once

#include <string>

namespace platform {

std::string newUuidString();

} // namespace platform
