// Usage analytics: what the program reports about its own use (a session began, a screen was
// used, a profile's bucketed counts, an uncaught exception). Nothing leaves the machine: each
// event becomes one line of JSON in a local log beside the documents folder
// (analyticsLogPath()), with its time in UTC, its kind, its name and its text parameters:
//
//   {"time":"2013-01-16T15:00:00Z","kind":"event","name":"AddAttachmentImage"}
//   {"time":"2013-01-16T15:00:05Z","kind":"event","name":"Usage","parameters":{"Accounts":"1-5"}}
//
//   auto& analytics = platform::Analytics::shared();
//   analytics.startSession(analyticsKey);
//   analytics.logEvent("BalanceTabTap");
//   analytics.logEvent("Import", {{"Source", "OFX"}}, /*timed=*/true);
//   analytics.endTimedEvent("Import");
//
// The log holds at most kMaximumLogSize bytes: when a line would pass that, the log becomes
// "events.1.jsonl" (replacing the one before) and a new log begins. Safe to call from any thread;
// a log that cannot be written loses the event and never disturbs the caller.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace platform {

class Analytics {
public:
    using Parameters = std::map<std::string, std::string>;
    static constexpr std::uint64_t kMaximumLogSize = 1024 * 1024;

    static Analytics& shared();

    void startSession(const std::string& applicationKey);
    void logEvent(const std::string& name);
    void logEvent(const std::string& name, const Parameters& parameters, bool timed = false);
    // Ends an event begun with timed = true; its line gives the seconds since it began.
    void endTimedEvent(const std::string& name, const Parameters& parameters = {});
    // An uncaught exception (identifier "Uncaught", message "Crash!") or another error.
    void logError(const std::string& identifier, const std::string& message,
                  const std::string& exceptionDescription);
    // One more page view of the tab bar (the tab bar's selection calls it).
    void logPageView();

    // Forgets begun timed events and the page-view count (tests).
    void resetForTesting();

private:
    Analytics() = default;
    void write(const std::string& kind, const std::string& name, const Parameters& parameters,
               const std::string& extra = "");

    std::mutex mutex_;
    std::map<std::string, double> timedEvents_;
    std::uint64_t pageViews_ = 0;
};

} // namespace platform
