/*
 * Recognises a full disk from an errno value or an SQLite result code and words it for a person,
 * filling a localised text with sizes written by spaceText.
 */
#include "store/disk_space.h"

#include "store/text_lookup.h"

#include "platform/foundation/number_formatter.h"

#include <sqlite3.h>

#include <cerrno>

namespace ledrix {

std::string spaceText(std::uint64_t bytes) {
    constexpr double kKilo = 1024, kMega = kKilo * 1024, kGiga = kMega * 1024;
    const double size = static_cast<double>(bytes);
    double number = size / kKilo;
    const char* unit = "KB";
    if (size >= kGiga) {
        number = size / kGiga;
        unit = "GB";
    } else if (size >= kMega) {
        number = size / kMega;
        unit = "MB";
    }
    platform::NumberFormatter numbers;
    numbers.setNumberStyle(platform::NumberFormatterStyle::decimalStyle);
    numbers.setMinimumFractionDigits(0);
    // Below 10 one decimal is kept, from there on none: 3565158 bytes give 3.4 MB, 12288 bytes
    // give 12 KB.
    numbers.setMaximumFractionDigits(number < 10 ? 1 : 0);
    // Never "0 KB" for a few bytes.
    if (number > 0 && number < 0.1)
        number = 0.1;
    return numbers.stringFromNumber(number) + " " + unit;
}

bool isDiskFullError(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

bool isDiskFullSqliteCode(int resultCode) {
    // Extended SQLite codes carry the primary code in their low 8 bits, so the mask drops the
    // detail.
    return (resultCode & 0xff) == SQLITE_FULL;
}

std::string diskFullMessage(std::optional<std::uint64_t> neededBytes,
                            std::optional<std::uint64_t> freeBytes) {
    auto fill = [](std::string text, const std::string& value) {
        if (auto mark = text.find("%@"); mark != std::string::npos)
            text.replace(mark, 2, value);
        return text;
    };
    if (!neededBytes)
        return localizedString("DiskFullMessage");
    std::string text = fill(localizedString("DiskFullNeedsSpaceMessage"), spaceText(*neededBytes));
    // Replaces the first mark still left, so the localised text must name the needed space before
    // the free space.
    return fill(text, spaceText(freeBytes.value_or(0)));
}

} // namespace ledrix
