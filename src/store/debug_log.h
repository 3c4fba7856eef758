// The store's debug log: failure texts of SQL statements and other quiet errors ("Error: failed
// to update the database with message '...'."). Release builds discard them; setting the
// environment variable LEDRIX_DEBUG_LOG prints them on standard error, which helps when a test or
// a migration misbehaves.
//
//   debugLog("Error: failed to update the database with message '" + message + "'.");
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

void debugLog(std::string_view message);

// Holds back the lines the calling thread logs while it lasts, and logs them when it ends unless
// dropped: for work that may be undone and run again, whose lines should show once, as they go
// in the run that stands. Holds can nest; an inner one's lines go to the outer one.
//
//   DebugLogHold hold;
//   if (!tryAll()) { hold.drop(); runOneByOne(); }
class DebugLogHold {
public:
    DebugLogHold();
    ~DebugLogHold();
    DebugLogHold(const DebugLogHold&) = delete;
    DebugLogHold& operator=(const DebugLogHold&) = delete;
    // Forgets the lines held so far.
    void drop();

private:
    friend void debugLog(std::string_view message);
    DebugLogHold* outer_;
    std::vector<std::string> lines_;
};

// Report data and bank-download logs pass through this before they leave the program (the
// error-report mail): the values of the sign-on fields USERID, USERPASS, NEWUSERPASS, USERKEY,
// USERCRED1, USERCRED2, AUTHTOKEN, ACCESSTOKEN, MFAPHRASEA and CLIENTUID become "xxxxxxxx",
// whether written as an OFX element ("<USERPASS>secret", up to the next tag or line end) or as
// "USERPASS=secret".
std::string maskSecretsInLog(std::string_view text);

// The largest part of a bank-download log an error report carries: the last mebibyte.
inline constexpr std::size_t kMaximumReportedLogSize = 1024 * 1024;

// Whether `fileName` names a bank-download log: ".OfxLog.txt" or a per-account copy
// ".OfxLog<account key>.txt" (letters, digits and '-' only).
bool isOfxLogFileName(std::string_view fileName);

// The masked text of a bank-download log for an error report: only a log named as above lying
// directly in `documentsFolder`; a longer log keeps its last kMaximumReportedLogSize bytes.
// Empty when the path names another file or cannot be read.
std::optional<std::string> readOfxLogForReport(const std::string& path,
                                               const std::string& documentsFolder);

} // namespace ledrix
