// OfxFile: one entry of the import file list: a statement file of the documents folder with the
// facts the list shows (its account, period and whether its entries are stored). Not stored in
// the books: the list is rebuilt from the files and the record of seen files
// (OfxFileParser::getPreferenceForOFXFilePath) each time it is shown.
//
//   OfxFile file;
//   file.setFileName("march.ofx");
//   file.setImported(true);
#pragma once

#include "store/base_object.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class Balance;
class OfxFileLogic;

class OfxFile : public BaseObject {
public:
    using Logic = OfxFileLogic;

    std::string className() const override { return "OfxFile"; }

    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }
    // The account the file's entries were, or would be, imported to.
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> account) { balance_ = std::move(account); }
    // The statement's account id at the bank.
    const std::optional<std::string>& accountId() const { return accountId_; }
    void setAccountId(std::optional<std::string> id) { accountId_ = std::move(id); }
    const std::optional<platform::Date>& dateStart() const { return dateStart_; }
    void setDateStart(std::optional<platform::Date> date) { dateStart_ = date; }
    bool imported() const { return imported_; }
    void setImported(bool value) { imported_ = value; }
    const std::optional<platform::Date>& dateEnd() const { return dateEnd_; }
    void setDateEnd(std::optional<platform::Date> date) { dateEnd_ = date; }

private:
    std::string fileName_;
    std::shared_ptr<Balance> balance_;
    std::optional<std::string> accountId_;
    std::optional<platform::Date> dateStart_;
    bool imported_ = false;
    std::optional<platform::Date> dateEnd_;
};

} // namespace ledrix
