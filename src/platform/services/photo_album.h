// The photo album: pictures the program saves for the user ("Save to album"), written as PNG
// files into "Ledrix" below the desktop's pictures folder, each under a name of its own, never
// over another file.
//
//   platform::imageWriteToSavedPhotosAlbum(image, [screen](std::optional<platform::ServiceError>
//   error) {
//       screen->showResult(error ? "ResultErrorTitle" : "ResultNoErrorTitle");
//   });
//
// The file is written atomically on a worker; the completion runs once, later, on the main
// queue, with the error or none.
#pragma once

#include "platform/services/service_error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;
class Queue;

// The one serial queue on which the services decode and write pictures: gdk-pixbuf's loaders are
// used one at a time, and a big picture never competes with another for memory.
Queue& pictureQueue();

// "Ledrix" below picturesDirectory().
std::string savedPhotosAlbumDirectory();

void imageWriteToSavedPhotosAlbum(
    std::shared_ptr<const Image> image,
    std::function<void(std::optional<ServiceError> error)> completion);

} // namespace platform
