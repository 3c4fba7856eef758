/*
 * Puts a count into a text by one of two routes: without a brace, "%d" is replaced directly; with
 * one, the text is an ICU pattern formatted in the locale.
 */
#include "platform/foundation/message_format.h"

#include "platform/foundation/icu_text.h"

#include <unicode/fmtable.h>
#include <unicode/msgfmt.h>

namespace platform {

std::string formatCountedMessage(std::string_view pattern, std::int64_t count,
                                 const Locale& locale) {
    std::string text(pattern);
    if (text.find('{') == std::string::npos) {
        // Only the first mark is replaced, and the digits get no grouping: 1500 gives "1500".
        if (const auto mark = text.find("%d"); mark != std::string::npos)
            text.replace(mark, 2, std::to_string(count));
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(icu_text::fromUtf8(text), locale.icuLocale(), status);
    if (U_FAILURE(status))
        return text;
    const icu::Formattable arguments[] = {icu::Formattable(static_cast<int64_t>(count))};
    icu::UnicodeString result;
    icu::FieldPosition position;
    format.format(arguments, 1, result, position, status);
    return U_FAILURE(status) ? text : icu_text::toUtf8(result);
}

} // namespace platform
