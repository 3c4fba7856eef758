/*
 * Finds the picture for an icon name, asking the open profile's store first and the bundled
 * resources when no store is open.
 */
#include "lists/icon_images.h"

#include "ui/app_delegate.h"

#include "store/database_provider.h"

#include "platform/graphics/image.h"

namespace ledrix {

std::shared_ptr<DatabaseProvider> guideDataProvider() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    return app ? app->dataProvider() : nullptr;
}

std::shared_ptr<platform::Image> iconImageForName(const std::string& imageName) {
    if (imageName.empty())
        return nullptr;
    if (const auto provider = guideDataProvider())
        return provider->getImageByName(imageName);
    // Without a store, only built-in names give a picture; other names give null.
    return DatabaseProvider::isBuiltInGuideImageName(imageName)
               ? platform::Image::imageNamed(imageName + ".png")
               : nullptr;
}

} // namespace ledrix
