// The picture of a reference record's icon name, as the lists and editors show it: a built-in
// icon ("101" to "140") from the resources, an own icon (a record key) from the open profile's
// CustomGuideImages folder. Nothing without an open profile or for a name with no picture.
//
//   cell->setImageValue(iconImageForName(payee->imageName()));
#pragma once

#include <memory>
#include <string>

namespace platform {
class Image;
}

namespace ledrix {

class DatabaseProvider;

// The open profile's data store (through the locator), or nothing.
std::shared_ptr<DatabaseProvider> guideDataProvider();

std::shared_ptr<platform::Image> iconImageForName(const std::string& imageName);

} // namespace ledrix
