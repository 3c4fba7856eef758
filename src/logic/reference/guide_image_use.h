// Whether a custom icon is in use: looked up in every table whose records carry an icon name
// (accounts, categories, payees, classes and transaction types), so that the icon chooser can
// warn before a used icon is deleted. The profile data store answers checkGuideImageForUse with
// it.
//
//   if (checkGuideImageForUse(*provider, iconName)) showWarning();
#pragma once

#include <string>

namespace ledrix {

class BaseProvider;

// True when any account, category, payee, class or transaction type, deleted ones included,
// names the icon. The empty name is never in use.
bool checkGuideImageForUse(BaseProvider& provider, const std::string& imageName);

} // namespace ledrix
