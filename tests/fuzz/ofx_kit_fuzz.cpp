// Feeds arbitrary bytes to the OFX client kit's reading, as statement files reach it (a bank's
// answers have their own target, ofx_answer_fuzz): each statement kind reads them with and without
// code page detection and must read a statement or throw OfxKitError, never crash, hang or leak;
// every text it then hands out is valid UTF-8, and each entry's aggregate reads back into the
// aggregate reader; the download's conversion helpers take every entry (stored type codes within
// their table, the aggregate normalised and its SIC read or ""). The statement corpus of the import's tests is the seed:
//   build-fuzz/tests/fuzz/ofx_kit_fuzz -max_total_time=60 corpus/ tests/exchange/data/statements
#include "bank/in_ebank_ofx_aggregate.h"
#include "bank/in_ebank_statement.h"
#include "bank/ofx_statement_loader.h"
#include "logic/rules/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void requireKitUtf8(const std::string& text) {
    if (ledrix::utf8::repaired(text) != text)
        std::abort();
}

void readEveryGetter(ledrix::InEBankStatement& statement) {
    for (const std::string& text :
         {statement.FIId(), statement.FIOrganization(), statement.startDate(), statement.endDate(),
          statement.accountId(), statement.accountType(), statement.bankId(),
          statement.cardNumber(), statement.brokerId(), statement.availableBalance(),
          statement.availableBalanceDate(), statement.ledgerBalance(),
          statement.ledgerBalanceDate(), statement.availableCash()})
        requireKitUtf8(text);
    for (int index = 0; index < statement.txCount(); ++index) {
        const int type = statement.txType(index);
        if (type < 0 || type > 21)
            std::abort();
        for (const std::string& text :
             {statement.txFITID(index), statement.txAmount(index), statement.txTotal(index),
              statement.txCheckNumber(index), statement.txPayeeName(index), statement.txMemo(index),
              statement.txDatePosted(index), statement.txDate(index),
              statement.txDateSettle(index)})
            requireKitUtf8(text);
        const std::int32_t stored =
            statement.kind() == ledrix::InEBankStatementKind::investment
                ? ledrix::OfxStatementLoader::investmentStatementTransactionTypeForTRNTYPE(type)
                : ledrix::OfxStatementLoader::bankStatementTransactionTypeForTRNTYPE(type);
        if (stored != 255 && (stored < 0 || stored > 38))
            std::abort();
        const std::string aggregate = statement.txAggregate(index);
        ledrix::InEBankOFXAggregate reader;
        reader.setAggregate(aggregate);
        reader.setXPath("/STMTTRN/NAME");
        requireKitUtf8(reader.XText());
        ledrix::InEBankOFXAggregate normalised;
        normalised.setAggregate(ledrix::OfxStatementLoader::normalizeXmlString(aggregate));
        requireKitUtf8(ledrix::OfxStatementLoader::tryGetValue(normalised, "/STMTTRN/SIC"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto kind :
         {ledrix::InEBankStatementKind::bank, ledrix::InEBankStatementKind::creditCard,
          ledrix::InEBankStatementKind::investment}) {
        for (const bool detect : {true, false}) {
            auto statement = ledrix::makeInEBankStatement(kind);
            if (detect)
                statement->config("CodePage=4");
            try {
                statement->readOFXData(bytes);
            } catch (const ledrix::OfxKitError&) {
                continue;
            }
            readEveryGetter(*statement);
        }
    }
    ledrix::InEBankOFXAggregate reader;
    try {
        reader.setAggregate(bytes);
        reader.setXPath("/STMTTRN/SIC");
        requireKitUtf8(reader.XText());
    } catch (const ledrix::OfxKitError&) {
    }
    return 0;
}
