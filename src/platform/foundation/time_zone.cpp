/*
 * Wraps ICU zones in values that share one immutable zone through a shared pointer, so copying
 * them is cheap. The default zone is process-wide state behind a mutex: it is worked out from the
 * environment when first asked for, then kept until it is set or reset. Values already handed out
 * keep their zone when the default changes. Offsets are asked of ICU for a given instant and
 * turned from milliseconds into seconds.
 */
#include "platform/foundation/time_zone.h"

#include "platform/foundation/icu_text.h"

#include <unicode/simpletz.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

using icu_text::toUtf8;

namespace {

// The zone the environment gives: TZ when it names a known zone (with or without the leading
// ':' of POSIX), else what ICU finds on the host (/etc/localtime), else UTC.
std::shared_ptr<const icu::TimeZone> environmentZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view id = tz;
        if (id.front() == ':')
            id.remove_prefix(1);
        // An unknown name, or a lone ':' that leaves an empty one, falls through to the host's
        // zone.
        if (auto zone = TimeZone::named(id))
            return std::shared_ptr<const icu::TimeZone>(zone->icuTimeZone().clone());
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (host && *host != icu::TimeZone::getUnknown())
        return std::shared_ptr<const icu::TimeZone>(std::move(host));
    // ICU owns the GMT zone it returns, so the shared pointer must be given a copy to delete.
    return std::shared_ptr<const icu::TimeZone>(icu::TimeZone::getGMT()->clone());
}

struct DefaultZone {
    std::mutex mutex;
    std::shared_ptr<const icu::TimeZone> zone; // null until first asked or after a reset
};

DefaultZone& defaultZone() {
    static DefaultZone instance;
    return instance;
}

} // namespace

// The zone must not be null, as its identifier is read at once.
TimeZone::TimeZone(std::shared_ptr<const icu::TimeZone> zone) : zone_(std::move(zone)) {
    icu::UnicodeString id;
    zone_->getID(id);
    name_ = toUtf8(id);
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty())
        return std::nullopt;
    auto id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    // ICU answers an unknown identifier with its "Etc/Unknown" zone rather than with nothing.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return std::nullopt;
    return TimeZone(std::shared_ptr<const icu::TimeZone>(std::move(zone)));
}

TimeZone TimeZone::forSecondsFromGMT(int seconds) {
    // The name carries hours and minutes only: 19800 gives 330 minutes and "GMT+0530", -16200
    // gives "GMT-0430". The sign is written separately, and the offset itself keeps the odd
    // seconds.
    int minutes = std::abs(seconds) / 60;
    char id[16];
    std::snprintf(id, sizeof id, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100,
                  minutes % 60);
    auto zone = std::make_shared<icu::SimpleTimeZone>(seconds * 1000, icu::UnicodeString(id));
    return TimeZone(std::shared_ptr<const icu::TimeZone>(std::move(zone)));
}

TimeZone TimeZone::utc() {
    static const TimeZone zone = *named("UTC");
    return zone;
}

TimeZone TimeZone::defaultTimeZone() {
    DefaultZone& state = defaultZone();
    std::lock_guard lock(state.mutex);
    // environmentZone() runs with the lock held, so it must not ask for the default zone itself.
    if (!state.zone)
        state.zone = environmentZone();
    return TimeZone(state.zone);
}

void TimeZone::setDefaultTimeZone(const TimeZone& zone) {
    DefaultZone& state = defaultZone();
    std::lock_guard lock(state.mutex);
    state.zone = zone.zone_;
}

void TimeZone::resetDefaultTimeZone() {
    DefaultZone& state = defaultZone();
    std::lock_guard lock(state.mutex);
    // The environment is read again at the next request, not here.
    state.zone.reset();
}

int TimeZone::secondsFromGMTForDate(Date date) const {
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    // ICU calls do nothing when handed a failed status, so it has to start as success.
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(date.timeIntervalSince1970() * 1000.0, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status))
        return 0;
    // ICU gives the standard offset and the daylight-saving part apart: 3600000 + 3600000 ms makes
    // 7200 seconds. A failed lookup counts as 0.
    return (rawOffset + dstOffset) / 1000;
}

bool TimeZone::isDaylightSavingTimeForDate(Date date) const {
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(date.timeIntervalSince1970() * 1000.0, false, rawOffset, dstOffset, status);
    // Only the daylight-saving part decides, and a failed lookup answers false.
    return U_SUCCESS(status) && dstOffset != 0;
}

} // namespace platform
