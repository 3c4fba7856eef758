/*
 * Turns an attachment's date into a file stem and back, and finds a stem that is free in the
 * folder. Both directions use the same thread's formatter, so they agree on the format.
 * freeStampedPath cuts the date to what a stem can hold and hands the final date back through its
 * reference parameter, for the caller to keep.
 */
#include "store/attachment_stamp.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/path.h"

#include <cmath>
#include <memory>

namespace ledrix {
namespace {

// One formatter per thread: attachments are stored on background queues too.
platform::DateFormatter& stampFormatter() {
    thread_local std::unique_ptr<platform::DateFormatter> formatter = [] {
        auto made = std::make_unique<platform::DateFormatter>();
        made->setLocale(platform::Locale("en_US"));
        made->setDateFormat("yyyy-MM-dd HH:mm:ss ZZ");
        return made;
    }();
    return *formatter;
}

} // namespace

std::string attachmentStamp(platform::Date date) {
    return stampFormatter().stringFromDate(date);
}

std::optional<platform::Date> dateFromAttachmentStamp(std::string_view stem) {
    // The length of "2013-05-01 14:03:00 +0200": 10 + 1 + 8 + 1 + 5 characters.
    if (stem.size() != 25) {
        return std::nullopt;
    }
    return stampFormatter().dateFromString(stem);
}

std::string thumbnailPathFor(std::string_view path) {
    return platform::deletingPathExtension(path) + ".ppng";
}

std::string freeStampedPath(const std::string& folder, platform::Date& date,
                            std::string_view extension) {
    auto& files = platform::FileManager::defaultManager();
    // The stamp holds no fraction: 100.7 becomes 100, so the caller's date equals the one read
    // back.
    date = platform::Date(std::floor(date.timeIntervalSince1970()));
    for (;;) {
        std::string stem = platform::appendingPathComponent(folder, attachmentStamp(date));
        bool taken = false;
        // Other kinds count as taken too, because files with one stem share one thumbnail.
        for (std::string_view kind : {"png", "pdf", "ppng", "caf"}) {
            if (files.fileExistsAtPath(stem + "." + std::string(kind))) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            return stem + "." + std::string(extension);
        }
        date = date.addingTimeInterval(1);
    }
}

} // namespace ledrix
