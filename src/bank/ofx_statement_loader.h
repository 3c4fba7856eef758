// OfxStatementLoader: the download driver's side of loading bank statements into import rows,
// on statement objects of the OFX client kit. Of it so far: reading a whole statement file without
// a server (loadTransactionsFromFile), which chooses the account and reads the file with the kit.
// No screen or caller of the system uses that operation; it stays lean.
//
//   OfxStatementLoader loader;                       // the open profile's books
//   DirectConnectError error;
//   std::shared_ptr<Balance> account = loader.loadTransactionsFromFile(path, &error);
//
// The conversion of a read statement into import rows (loadBankingTransactionsFromStatement and
// its sisters) comes with the statement download; until then those operations do nothing and
// `loaded` stays false.
#pragma once

#include "bank/in_ebank_statement.h"

#include <memory>
#include <string>

namespace ledrix {

class Balance;
class BalanceLogic;
struct DirectConnectError;

class OfxStatementLoader {
public:
    // With the books' account logic; by default the open profile's.
    explicit OfxStatementLoader(std::shared_ptr<BalanceLogic> balances = nullptr);

    // Reads the statement file at the path and converts it for the account it belongs to: the
    // account of the latest import (else the one proposed for no category), replaced for bank
    // and investment statements by the account whose OFX account id is the statement's. Returns
    // that account. A file of no known kind is not read; a file the kit cannot read fills
    // `error` (domain "OFX_From_File", the kit's error code and text, "filePath").
    std::shared_ptr<Balance> loadTransactionsFromFile(const std::string& path,
                                                      DirectConnectError* error);

    // The conversions of the statement download; they do nothing until it is built.
    void loadBankingTransactionsFromStatement(InEBankStatement* /*statement*/,
                                              const std::shared_ptr<Balance>& /*account*/) {}
    void loadCreditCardTransactionsFromStatement(InEBankStatement* /*statement*/,
                                                 const std::shared_ptr<Balance>& /*account*/) {}
    void loadInvestmentTransactionsFromStatement(InEBankStatement* /*statement*/,
                                                 const std::shared_ptr<Balance>& /*account*/) {}

    bool loaded() const { return loaded_; }
    void setLoaded(bool value) { loaded_ = value; }
    // The statement the last file read gave, none when it could not be read.
    const std::shared_ptr<InEBankStatement>& statement() const { return statement_; }

private:
    std::shared_ptr<BalanceLogic> balances() const;

    std::shared_ptr<BalanceLogic> balances_;
    std::shared_ptr<InEBankStatement> statement_;
    bool loaded_ = false;
};

} // namespace ledrix
