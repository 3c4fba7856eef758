// Ofx: one stored entry of a bank statement (table `ofx`), kept for every imported or downloaded
// transaction whose `ofxId` is the entry's key. Import matching reads its SIC code (standard
// industrial classification) and payee text to propose categories from earlier imports.
//
//   auto entry = provider->getLogicForType<Ofx>()->ofx(transaction->ofxId());
//   if (entry && !entry->SIC().empty()) ...
//
// The statement import writes the rows; this record is what the rest of the system reads.
#pragma once

#include "store/base_object.h"

#include "platform/foundation/date.h"

#include <optional>
#include <string>

namespace ledrix {

class OfxLogic;

class Ofx : public BaseObject {
public:
    using Logic = OfxLogic;

    // A new empty entry with a new key.
    Ofx() = default;
    explicit Ofx(std::string primaryKey) : BaseObject(std::move(primaryKey)) {}
    std::string className() const override { return "Ofx"; }

    const std::string& FITID() const { return fitId_; }
    void setFITID(std::string value) { fitId_ = std::move(value); }
    const std::string& SIC() const { return sic_; }
    void setSIC(std::string value) { sic_ = std::move(value); }
    const std::string& TRTYPE() const { return trType_; }
    void setTRTYPE(std::string value) { trType_ = std::move(value); }
    const std::string& PAYEEID() const { return payeeId_; }
    void setPAYEEID(std::string value) { payeeId_ = std::move(value); }
    const std::string& PAYEE() const { return payee_; }
    void setPAYEE(std::string value) { payee_ = std::move(value); }
    const std::string& MEMO() const { return memo_; }
    void setMEMO(std::string value) { memo_ = std::move(value); }
    const std::optional<platform::Date>& date() const { return date_; }
    void setDate(std::optional<platform::Date> value) { date_ = value; }

private:
    std::string fitId_, sic_, trType_, payeeId_, payee_, memo_;
    std::optional<platform::Date> date_;
};

} // namespace ledrix
