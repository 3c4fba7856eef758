/*
 * Turns usage events into lines of JSON and appends them to a local log file. The public methods
 * that report something take the mutex, update the begun timed events or the page-view count where
 * needed, and pass the parts of the line to the private write, which formats it and gives it to
 * appendLine. The log is opened and closed for each line, so no file state is kept between calls.
 */
#include "platform/services/analytics.h"

#include "platform/foundation/date.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/services/service_folders.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text intact. The loop variable must
// be unsigned: as negative chars those bytes would pass the test below 0x20 and be escaped.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Drops the fraction of a second: 5.9 gives 1970-01-01T00:00:05Z. gmtime_r fills the caller's own
// struct, where gmtime would share one buffer between threads.
std::string utcTime(double seconds) {
    std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// to_chars ignores the locale, so the decimal point stays the dot that JSON needs. It writes no
// terminating zero, hence the string is cut at result.ptr.
std::string number(double value) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Appends `line` to the log, rotating it first when the line would make it too large.
void appendLine(const std::string& line) {
    const std::string path = analyticsLogPath();
    const std::string folder = deletingLastPathComponent(path);
    auto& files = FileManager::defaultManager();
    if (!files.isDirectoryAtPath(folder) && !files.createDirectoryAtPath(folder, true))
        return;
    struct stat info {};
    // With no log yet, stat fails and nothing is rotated. A line that lands exactly on the limit
    // still fits: at 1048500 bytes, 76 more are appended but 77 rotate first.
    if (::stat(path.c_str(), &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) + line.size() > Analytics::kMaximumLogSize)
        ::rename(path.c_str(), appendingPathComponent(folder, "events.1.jsonl").c_str());
    // O_CREAT starts the new log after a rotation, and O_APPEND puts each write at the file's
    // current end even if another process has added to it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line, so lines of two processes never interleave.
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace

Analytics& Analytics::shared() {
    static Analytics analytics;
    return analytics;
}

// Call with mutex_ held; it takes no lock itself, and the lock also keeps the size check, rename
// and append of two threads apart. The text in extra goes in unescaped, so it must be valid JSON
// members with a leading comma, like ,"count":3.
void Analytics::write(const std::string& kind, const std::string& name,
                      const Parameters& parameters, const std::string& extra) {
    std::string line = "{\"time\":" + jsonString(utcTime(Date::now().timeIntervalSince1970())) +
                       ",\"kind\":" + jsonString(kind) + ",\"name\":" + jsonString(name);
    if (!parameters.empty()) {
        line += ",\"parameters\":{";
        bool first = true;
        for (const auto& [key, value] : parameters) {
            line += (first ? "" : ",") + jsonString(key) + ":" + jsonString(value);
            first = false;
        }
        line += "}";
    }
    line += extra + "}\n";
    appendLine(line);
}

void Analytics::startSession(const std::string& applicationKey) {
    std::lock_guard lock(mutex_);
    write("session", "start", {{"key", applicationKey}});
}

// Takes no lock, because the overload it calls does and std::mutex cannot be locked twice by one
// thread.
void Analytics::logEvent(const std::string& name) {
    logEvent(name, {}, false);
}

void Analytics::logEvent(const std::string& name, const Parameters& parameters, bool timed) {
    std::lock_guard lock(mutex_);
    // Beginning the same name again replaces its start: begun at 10 and 12, ended at 15, it lasts
    // 3 seconds.
    if (timed)
        timedEvents_[name] = Date::now().timeIntervalSince1970();
    write(timed ? "timedEventBegin" : "event", name, parameters);
}

void Analytics::endTimedEvent(const std::string& name, const Parameters& parameters) {
    std::lock_guard lock(mutex_);
    auto begun = timedEvents_.find(name);
    std::string extra;
    // An end without a beginning is still logged, only without a duration. Erasing the entry makes
    // a second end count as such.
    if (begun != timedEvents_.end()) {
        extra = ",\"duration\":" + number(Date::now().timeIntervalSince1970() - begun->second);
        timedEvents_.erase(begun);
    }
    write("timedEventEnd", name, parameters, extra);
}

void Analytics::logError(const std::string& identifier, const std::string& message,
                         const std::string& exceptionDescription) {
    std::lock_guard lock(mutex_);
    write("error", identifier, {{"message", message}, {"exception", exceptionDescription}});
}

void Analytics::logPageView() {
    std::lock_guard lock(mutex_);
    // Counted before writing, so the first view logs 1. The count goes through extra to appear as
    // a bare number, since parameters are always quoted.
    ++pageViews_;
    write("pageView", "tabBar", {}, ",\"count\":" + std::to_string(pageViews_));
}

void Analytics::resetForTesting() {
    std::lock_guard lock(mutex_);
    timedEvents_.clear();
    pageViews_ = 0;
}

} // namespace platform
