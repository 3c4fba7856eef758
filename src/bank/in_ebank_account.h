// InEBankAccount: the OFX client kit's account-information request. It asks a bank's server
// which accounts the signed-on user holds there (SIGNUPMSGSRQV1 / ACCTINFORQ) and offers the
// answer's accounts by index.
//
//   InEBankAccount request;
//   request.setFIId(bank.fiId);  ...  request.setOFXPassword(bank.ofxPassword);
//   request.setLastUpdate("20000101060000");   // in the "OFXDateFormat" pattern
//   request.getInfo();                         // throws OfxKitError (lastError, lastErrorCode)
//   for (int i = 0; i < request.accCount(); ++i)
//       use(request.accServiceType(i), request.accId(i), request.accDescription(i));
//
// An account's service kind is "BANKING", "CREDITCARD" or "INVESTMENT" for a BANKACCTINFO,
// CCACCTINFO or INVACCTINFO; accBankId is the BANKID, or the BROKERID of an investment account;
// accType the ACCTTYPE, or the INVACCTTYPE of an investment account. A transaction status that is
// neither 0 nor 1 ("client up to date") fails like a sign-on error. Getters give "" for an index
// outside 0 ..< accCount.
#pragma once

#include "bank/in_ebank_request.h"

#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class InEBankAccount : public InEBankRequest {
public:
    void setLastUpdate(std::string dateText) { lastUpdate_ = std::move(dateText); }

    // Sends the request and reads the answer.
    void getInfo();
    // Reads an account-information answer (the body of a server's reply); throws OfxKitError as
    // getInfo does. Used by getInfo, and by the fuzzer on its own.
    void readAccountInfo(std::string_view answer);

    int accCount() const { return static_cast<int>(accounts_.size()); }
    std::string accDescription(int index) const { return field(index, &Entry::description); }
    std::string accServiceType(int index) const { return field(index, &Entry::serviceType); }
    std::string accId(int index) const { return field(index, &Entry::accountId); }
    std::string accBankId(int index) const { return field(index, &Entry::bankId); }
    std::string accType(int index) const { return field(index, &Entry::accountType); }
    std::string accAggregate(int index) const { return field(index, &Entry::aggregate); }

    // The message set of the request (without the sign-on).
    std::string messageSet() const;

private:
    struct Entry {
        std::string description, serviceType, accountId, bankId, accountType, aggregate;
    };
    std::string field(int index, std::string Entry::*member) const {
        if (index < 0 || index >= accCount())
            return {};
        return accounts_[static_cast<std::size_t>(index)].*member;
    }

    std::string lastUpdate_;
    std::vector<Entry> accounts_;
};

} // namespace ledrix
