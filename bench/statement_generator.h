// The generator of bank statements: OFX text of any size in the SGML form without closing tags
// (as OFX 1 banks send it) or the XML form, with made-up but plausible entries: mixed debits and
// credits, payee names with dates, amounts and masked card numbers in them, memos with numbers.
// A chosen share of the entries can be stored beforehand in a profile's books as imported
// transactions, so the import recognises them.
//
//   bench::StatementShape shape{.entries = 10'000, .form = bench::StatementForm::sgml};
//   bench::GeneratedStatement statement = bench::generateStatement(shape);
//   bench::storeImportedShare(*store, accountKey, statement, 0.1);   // 10% already imported
//
// The same shape always gives the same text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ledrix {
class BaseProvider;
}

namespace bench {

enum class StatementForm { sgml, xml };

struct StatementShape {
    int entries = 10'000;
    StatementForm form = StatementForm::sgml;
    std::string accountId = "000123456789";
    // Entries are spread over the days before this one (stored seconds, 2026-11-16 12:00 UTC).
    std::int64_t endDate = 1794830400;
    int days = 365;
    std::uint64_t seed = 20240101;
    // Each entry posted at a time of its own ("20260312093117.000[-5:EST]"), as the files of
    // banks that write the time do; otherwise every entry at noon of its day.
    bool distinctTimes = false;
};

struct GeneratedEntry {
    std::string fitid;
    double amount = 0;
    std::int64_t date = 0; // stored seconds of the posting time (noon of the day), as UTC
    std::string name;
    std::string memo;
};

struct GeneratedStatement {
    std::string text;
    std::string accountId;
    std::vector<GeneratedEntry> entries;
};

GeneratedStatement generateStatement(const StatementShape& shape);

// The statement of the default shape with that many entries in that form, generated once per
// process and kept (benchmarks of one process share it).
const GeneratedStatement& cachedStatement(int entries, StatementForm form,
                                          bool distinctTimes = false);

// Stores every n-th entry (the share given, 0 to 1) as an imported transaction of the account,
// with its OFX key, so that the import finds it in the books. Returns the number stored.
int storeImportedShare(ledrix::BaseProvider& store, const std::string& accountPrimaryKey,
                       const GeneratedStatement& statement, double share);

} // namespace bench
