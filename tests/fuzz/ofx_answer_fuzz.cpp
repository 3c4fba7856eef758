// Feeds arbitrary bytes to the OFX client kit as a bank's server answers it: the whole HTTP body
// goes through the answer check of every request (status, completeness, sign-on status, masking
// for the log), then through the account-information reader and the reading of each statement
// kind. Each must accept the answer or throw OfxKitError, never crash, hang or leak; the masked
// answer never holds a secret element's value. Statement files have their own target
// (ofx_kit_fuzz).
//   build-fuzz/tests/fuzz/ofx_answer_fuzz -max_total_time=60 corpus/ tests/exchange/data/statements
#include "bank/in_ebank_account.h"
#include "bank/in_ebank_request.h"
#include "bank/in_ebank_statement.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    ledrix::InEBankRequest request;
    try {
        request.readAnswer(200, body);
    } catch (const ledrix::OfxKitError&) {
        if (request.lastError().empty())
            std::abort();
    }
    // A masked answer holds no value after a USERPASS tag.
    const std::string& masked = request.OFXResponse();
    for (std::size_t at = masked.find("<USERPASS>"); at != std::string::npos;
         at = masked.find("<USERPASS>", at + 1)) {
        const std::string_view after = std::string_view(masked).substr(at + 10);
        if (!after.starts_with("xxxxxxxx") && !after.starts_with("emptyOrNull"))
            std::abort();
    }

    ledrix::InEBankAccount accounts;
    try {
        accounts.readAccountInfo(body);
        for (int i = 0; i < accounts.accCount(); ++i) {
            (void)accounts.accId(i);
            (void)accounts.accAggregate(i);
        }
    } catch (const ledrix::OfxKitError&) {
        if (accounts.accCount() != 0)
            std::abort();
    }
    for (auto kind : {ledrix::InEBankStatementKind::bank, ledrix::InEBankStatementKind::creditCard,
                      ledrix::InEBankStatementKind::investment}) {
        auto statement = ledrix::makeInEBankStatement(kind);
        try {
            statement->readOFXData(body);
            for (int i = 0; i < statement->txCount(); ++i)
                (void)statement->txAmount(i);
        } catch (const ledrix::OfxKitError&) {
        }
    }
    return 0;
}
