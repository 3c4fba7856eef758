#include "store/text_lookup.h"

#include "platform/foundation/bundle.h"

namespace ledrix {

std::string localizedString(std::string_view key) {
    return platform::Bundle::mainBundle().localizedString(std::string(key));
}

} // namespace ledrix
