#include "store/text_lookup.h"

namespace ledrix {

std::string localizedString(std::string_view key) {
    // Until the bundle's string tables are read, the key itself is the text.
    return std::string(key);
}

} // namespace ledrix
