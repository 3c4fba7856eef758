// OfxStatementFileFacts: the facts the import file list shows of a statement file in the
// documents folder (its period, the account number at the bank, and the account of the books its
// entries are already in), read with the OFX client kit without importing anything. It is the
// reader the import file list reaches through OfxFileFactsReader; registerBankServices installs it
// at start-up.
//
//   OfxFile entry;
//   entry.setFileName("march.ofx");
//   OfxStatementFileFacts().isImportedTransactionsInFile(entry, &accounts);
//   // entry.dateStart(), dateEnd(), accountId(); imported() and balance() when found in the books
//
// The steps:
//  1. The file's kind is sniffed line by line (FileReader) for "<STMTTRNRS>", "<CCSTMTTRNRS>",
//     "<INVSTMTTRNRS>", tried in this order on each line; no marker leaves the entry unchanged.
//  2. A statement object of that kind, configured with "CodePage=4", reads the file; a file it
//     cannot read (or not as that kind) leaves the entry unchanged.
//  3. Dates start and end from the statement (read back with the statement's own date pattern),
//     the account id (none for a credit-card statement), the account none.
//  4. With accounts, each account in list order and each entry is looked up by its OFX key in the
//     books; the first hit makes the entry imported into that account. Without a hit `imported`
//     becomes false. When the books cannot be asked, `imported` stays as it was.
#pragma once

#include "exchange/import/ofx_file_facts.h"

#include "bank/in_ebank_statement.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class TransactionLogic;

class OfxStatementFileFacts : public OfxFileFactsReader {
public:
    OfxStatementFileFacts() = default;
    // With the books' transaction logic to ask; by default the open profile's.
    explicit OfxStatementFileFacts(std::shared_ptr<TransactionLogic> books);

    bool
    isImportedTransactionsInFile(OfxFile& file,
                                 const std::vector<std::shared_ptr<Balance>>* accounts) override;

    // The facts of one kind, from a statement that has read the file; true when the file's
    // entries were found in the books.
    bool
    isImportedTransactionsInFileWithStatement(OfxFile& file,
                                              const std::vector<std::shared_ptr<Balance>>* accounts,
                                              InEBankStatement& statement);
    bool isImportedTransactionsInFileWithBankStatement(
        OfxFile& file, const std::vector<std::shared_ptr<Balance>>* accounts,
        InEBankBankStatement& statement) {
        return isImportedTransactionsInFileWithStatement(file, accounts, statement);
    }
    bool isImportedTransactionsInFileWithCCSStatement(
        OfxFile& file, const std::vector<std::shared_ptr<Balance>>* accounts,
        InEBankCCStatement& statement) {
        return isImportedTransactionsInFileWithStatement(file, accounts, statement);
    }
    bool isImportedTransactionsInFileWithInvStatement(
        OfxFile& file, const std::vector<std::shared_ptr<Balance>>* accounts,
        InEBankInvStatement& statement) {
        return isImportedTransactionsInFileWithStatement(file, accounts, statement);
    }

    // The pattern in which the facts read the statement's dates back: its "DateFormat" with every
    // "Y" read as "y" (the calendar year the kit writes); "" when the statement has none.
    static std::string datePatternOf(InEBankStatement& statement);
    // The statement markers in the order they are tried; a marker's index is the kind's.
    static const std::vector<std::string>& statementMarkers();
    // The kind of the statement file at the path by its first marker; none without one. A file
    // that cannot be opened counts as a bank statement (reading it then fails).
    static std::optional<InEBankStatementKind> statementKindOfFile(const std::string& path);

private:
    std::shared_ptr<TransactionLogic> books() const;

    std::shared_ptr<TransactionLogic> books_;
};

// Installs the bank download's services that lower layers call: the statement file facts, the
// Direct Connect services (BankDirectConnectServices) and the preset bank merge of the data
// store's refresh; the account screens' Direct Connect settings and bank status popup; and
// removes the bank logs a stopped program left behind.
void registerBankServices();

} // namespace ledrix
