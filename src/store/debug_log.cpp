/*
 * Prints diagnostic lines to standard error when an environment variable is set, and prepares
 * bank-download logs for error reports by masking sign-on values. A logged line goes to the
 * calling thread's innermost hold if there is one, otherwise straight to the output; an ending
 * hold sends its lines through the same path, so they reach the next hold outward or the output.
 * For a report, the file's name and folder are checked first, then its text is read, masked and
 * cut to size, in that order.
 */
#include "store/debug_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace ledrix {

namespace {

// The environment is read once, on the first call, so later changes have no effect. Presence alone
// counts, even with an empty value.
bool debugLogEnabled() {
    static const bool enabled = std::getenv("LEDRIX_DEBUG_LOG") != nullptr;
    return enabled;
}

// The innermost hold of the calling thread.
thread_local DebugLogHold* currentHold = nullptr;

// The mutex is shared by the threads, so their lines come out one at a time. The explicit length
// is needed because a string_view need not end in a null character.
void writeLine(std::string_view message) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "ledrix: %.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace

void debugLog(std::string_view message) {
    if (!debugLogEnabled()) {
        return;
    }
    if (currentHold != nullptr) {
        // Stores a copy, since the viewed text may be gone by the time the hold ends.
        currentHold->lines_.emplace_back(message);
        return;
    }
    writeLine(message);
}

// Holds form a per-thread stack linked through outer_, so they must end in reverse order on the
// thread that created them.
DebugLogHold::DebugLogHold() : outer_(currentHold) {
    currentHold = this;
}

DebugLogHold::~DebugLogHold() {
    // Must come before the loop: with this hold still current, debugLog would append to lines_
    // while it is being iterated.
    currentHold = outer_;
    for (const auto& line : lines_) {
        debugLog(line);
    }
}

void DebugLogHold::drop() {
    // The hold stays in force, so later lines are still collected. Lines already passed on by
    // ended inner holds are forgotten too.
    lines_.clear();
}

} // namespace ledrix

namespace ledrix {

namespace {

constexpr std::string_view kMaskedValue = "xxxxxxxx";
constexpr std::string_view kSecretFields[] = {
    "USERID",    "USERPASS",  "NEWUSERPASS", "USERKEY",    "USERCRED1",
    "USERCRED2", "AUTHTOKEN", "ACCESSTOKEN", "MFAPHRASEA", "CLIENTUID"};

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// The length of the field name at `position` when one of the secret fields starts there as a
// whole name (not the tail of a longer one), else 0.
std::size_t secretFieldAt(std::string_view text, std::size_t position) {
    // In "NEWUSERPASS", position 3 is rejected here because 'W' precedes "USERPASS".
    if (position > 0 && isNameCharacter(text[position - 1]))
        return 0;
    for (std::string_view field : kSecretFields) {
        if (text.substr(position, field.size()) == field &&
            (position + field.size() == text.size() ||
             !isNameCharacter(text[position + field.size()])))
            return field.size();
    }
    return 0;
}

} // namespace

std::string maskSecretsInLog(std::string_view text) {
    std::string masked;
    masked.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t nameLength = secretFieldAt(text, i);
        if (nameLength == 0) {
            masked += text[i++];
            continue;
        }
        std::size_t valueStart = i + nameLength;
        const bool element =
            i > 0 && text[i - 1] == '<' && valueStart < text.size() && text[valueStart] == '>';
        const bool assignment = valueStart < text.size() && text[valueStart] == '=';
        // A bare mention or a closing tag such as "</USERID>" has no value to mask, so the name is
        // copied unchanged.
        if (!element && !assignment) {
            masked.append(text.substr(i, nameLength));
            i += nameLength;
            continue;
        }
        ++valueStart;
        std::size_t valueEnd = valueStart;
        // An element's value runs to the next tag or line end (it may hold blanks); an
        // assignment's to the next blank or separator.
        auto endsValue = [&](char c) {
            if (c == '<' || c == '\n' || c == '\r')
                return true;
            return assignment && (c == '&' || c == ';' || c == ',' ||
                                  std::isspace(static_cast<unsigned char>(c)));
        };
        while (valueEnd < text.size() && !endsValue(text[valueEnd]))
            ++valueEnd;
        // Copies the name with its '>' or '='. "USERID=ab&x=1" becomes "USERID=xxxxxxxx&x=1"; an
        // empty value stays empty.
        masked.append(text.substr(i, valueStart - i));
        if (valueEnd > valueStart)
            masked.append(kMaskedValue);
        // The terminator is left for the main loop, which copies it or starts the next match after
        // it.
        i = valueEnd;
    }
    return masked;
}

bool isOfxLogFileName(std::string_view fileName) {
    constexpr std::string_view prefix = ".OfxLog";
    constexpr std::string_view suffix = ".txt";
    if (fileName.size() < prefix.size() + suffix.size() || !fileName.starts_with(prefix) ||
        !fileName.ends_with(suffix))
        return false;
    // For ".OfxLog12-3.txt", 15 - 7 - 4 leaves the 4 characters "12-3". The key of ".OfxLog.txt"
    // is empty and passes the loop below.
    const std::string_view key =
        fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    for (char c : key) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    }
    return true;
}

std::optional<std::string> readOfxLogForReport(const std::string& path,
                                               const std::string& documentsFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(path);
    if (!isOfxLogFileName(file.filename().string()))
        return std::nullopt;
    const fs::path folder = fs::weakly_canonical(fs::path(documentsFolder), error);
    if (error)
        return std::nullopt;
    // Both folders are canonicalised before comparison, so ".." parts or symbolic links in their
    // spelling don't affect the match.
    const fs::path parent = fs::weakly_canonical(file.parent_path(), error);
    if (error || parent != folder || !fs::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Masked before it is cut, so a cut never leaves part of a secret behind its field name.
    // Only a very long log is read from an offset, far before the part that is kept.
    constexpr std::streamoff readLimit = 64 * static_cast<std::streamoff>(kMaximumReportedLogSize);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return std::nullopt;
    // With kMaximumReportedLogSize at 1 MiB the limit is 64 MiB, so a 100 MiB log is read from
    // offset 36 MiB.
    const std::streamoff read = std::min(size, readLimit);
    in.seekg(size - read);
    std::string contents(static_cast<std::size_t>(read), '\0');
    // A short read counts as failure, while an empty log yields an empty string rather than
    // nullopt.
    if (!in.read(contents.data(), read))
        return std::nullopt;
    std::string masked = maskSecretsInLog(contents);
    // Masking can change the length, so the masked text is measured, not the file. Erasing from
    // the front keeps the newest end.
    if (masked.size() > kMaximumReportedLogSize)
        masked.erase(0, masked.size() - kMaximumReportedLogSize);
    return masked;
}

} // namespace ledrix
