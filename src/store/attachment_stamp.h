// The stamp that names an attachment's files: the attachment's date as the system-wide date text
// ("2013-05-01 14:03:00 +0200", en-US, the device's zone), so that the folder alone gives each
// attachment its date back. Stamps are read with any offset: files written on a device in
// another zone (or by older versions in UTC, "+0000") read as the same instant.
//
//   std::string name = attachmentStamp(date) + ".png";
//   std::string path = freeStampedPath(folder, date, "png");   // moves date on when taken
#pragma once

#include "platform/foundation/date.h"

#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

std::string attachmentStamp(platform::Date date);
// The date of a file name's stem; none for a stem that is not a stamp.
std::optional<platform::Date> dateFromAttachmentStamp(std::string_view stem);
// The path "<folder>/<stamp>.<extension>" for the date, moving the date on by whole seconds
// while that name or its thumbnail's name is taken, so two attachments made in the same second
// never share a name and every name still reads back as its attachment's date.
std::string freeStampedPath(const std::string& folder, platform::Date& date,
                            std::string_view extension);
// The thumbnail of any attachment file: its stem and ".ppng".
std::string thumbnailPathFor(std::string_view path);

} // namespace ledrix
