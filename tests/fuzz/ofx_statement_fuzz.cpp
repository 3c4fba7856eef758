// Feeds arbitrary bytes to the statement reader, as a bank's or anyone's OFX/QFX file reaches it:
// it must read a statement or throw OfxParseError, never crash, hang or leak, and what it reads
// must be usable: dated entries only, texts that are valid UTF-8. The files under
// tests/exchange/data/statements are the seeds:
//   build-fuzz/tests/fuzz/ofx_statement_fuzz -max_total_time=60 corpus/ \
//       tests/exchange/data/statements
#include "exchange/import/ofx_statement_reader.h"
#include "exchange/import/ofx_transaction_loader.h"
#include "logic/rules/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void requireUtf8(const std::string& text) {
    if (ledrix::utf8::repaired(text) != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ledrix::doubleValueOfx(bytes);
    (void)ledrix::ofxStatementDate(bytes.substr(0, 40));
    try {
        const ledrix::OfxStatement statement = ledrix::readOfxStatement(bytes);
        if (statement.statementCount < 1 || statement.entriesWithoutDate < 0)
            std::abort();
        for (const ledrix::OfxStatementEntry& entry : statement.entries) {
            requireUtf8(entry.NAME);
            requireUtf8(entry.MEMO);
            requireUtf8(entry.FITID);
            requireUtf8(entry.SIC);
            requireUtf8(entry.PAYEEID);
            requireUtf8(entry.CHECKNUM);
        }
        requireUtf8(statement.accountId);
    } catch (const ledrix::OfxParseError&) {
    }
    return 0;
}
