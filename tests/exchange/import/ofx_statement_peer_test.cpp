// The statement reader against another reader: every file of the statement corpus that the
// reader accepts is also read by Debian's ofxdump (package ofx, installed by scripts/setup), and
// per entry the FITID, the amount and the posting day agree, except where that reader is known to
// read otherwise:
//  - amounts with a decimal comma or grouping blanks ("1.234,56" reads there as 1.23);
//  - an entry without DTPOSTED is dated 1970-01-01 there (no date), where this reader takes its
//    DTAVAIL or leaves the entry out and counts it;
//  - names are not compared: it drops characters of entities such as "&#233;".
// Its dates are in UTC and honour a bracketed zone; ours are local days, so the day is compared.
#include "exchange/import/ofx_statement_reader.h"
#include "platform/foundation/calendar.h"
#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace ledrix {
namespace {

struct PeerEntry {
    std::string fitid;
    double amount = 0;
    std::string day; // "Jan 15 2024" of the UTC date, or "" for 1970-01-01
};

std::string field(const std::string& line, const std::string& label) {
    const std::size_t at = line.find(label);
    return at == std::string::npos ? std::string() : line.substr(at + label.size());
}

std::vector<PeerEntry> ofxdumpEntries(const std::string& path) {
    std::vector<PeerEntry> entries;
    FILE* pipe = ::popen(("ofxdump '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return entries;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.find("ofx_proc_transaction():") == 0)
            entries.emplace_back();
        if (entries.empty())
            continue;
        if (auto posted = field(line, "Date posted: "); !posted.empty()) {
            // "Mon Jan 15 17:00:00 2024 UTC" -> "Jan 15 2024"
            std::istringstream words(posted);
            std::string weekday, month, day, time, year;
            words >> weekday >> month >> day >> time >> year;
            // The epoch, in whatever zone it is printed, stands for no date.
            entries.back().day =
                year == "1970" || year == "1969" ? "" : month + " " + day + " " + year;
        }
        if (auto amount = field(line, "Total money amount: "); !amount.empty())
            entries.back().amount = std::stod(amount);
        if (line.find("Financial institution's ID for this transaction:") != std::string::npos)
            entries.back().fitid = field(line, "transaction: ");
    }
    ::pclose(pipe);
    return entries;
}

std::string localDay(platform::Date date) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto parts = platform::Calendar::currentCalendar().components(
        platform::CalendarUnit::year | platform::CalendarUnit::month | platform::CalendarUnit::day,
        date);
    return std::string(months[parts.month.value_or(1) - 1]) + " " +
           std::to_string(parts.day.value_or(0)) + " " + std::to_string(parts.year.value_or(0));
}

class OfxStatementPeerTest : public test::PlatformTest {};

TEST_F(OfxStatementPeerTest, OfxdumpReadsTheSameEntries) {
    if (std::system("command -v ofxdump >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ofxdump is not installed (Debian package ofx)";
    const std::filesystem::path folder = std::filesystem::path(LEDRIX_TEST_DATA_DIR) / "statements";
    int compared = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string path = file.path().string();
        SCOPED_TRACE(file.path().filename().string());
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        OfxStatement ours;
        try {
            ours = readOfxStatement(bytes.str());
        } catch (const OfxParseError&) {
            continue; // a file this reader refuses
        }
        std::multimap<std::string, PeerEntry> theirs;
        for (const PeerEntry& entry : ofxdumpEntries(path))
            theirs.emplace(entry.fitid, entry);
        for (const OfxStatementEntry& entry : ours.entries) {
            auto found = theirs.find(entry.FITID);
            ASSERT_NE(found, theirs.end()) << entry.FITID;
            const PeerEntry peer = found->second;
            theirs.erase(found);
            const bool commaAmount = entry.amountText.find_first_of(", ") != std::string::npos;
            if (!commaAmount) {
                EXPECT_NEAR(entry.amount, peer.amount, 0.005) << entry.FITID;
            }
            if (!peer.day.empty()) {
                EXPECT_EQ(localDay(entry.date), peer.day) << entry.FITID;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 30);
}

} // namespace
} // namespace ledrix
