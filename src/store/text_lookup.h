// Text lookup: a user-visible text is the chosen language's text for its key in the table
// "Localizable", else the English table's text, else the key itself.
//
//   storeHost()->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
#pragma once

#include <string>
#include <string_view>

namespace ledrix {

std::string localizedString(std::string_view key);

} // namespace ledrix
