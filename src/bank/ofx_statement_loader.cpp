/*
 * Loads one statement file into the loader and picks the account its entries belong to. The kind
 * found by OfxStatementFileFacts selects both the kit statement and the method that turns it into
 * transactions. Each load first drops the previous one's state, and an account is returned even
 * when the file cannot be read.
 */
#include "bank/ofx_statement_loader.h"

#include "bank/ofx_statement_file_facts.h"
#include "logic/accounts/balance_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/open_data_store.h"

namespace ledrix {

OfxStatementLoader::OfxStatementLoader(std::shared_ptr<OpenDataStore> store)
    : store_(std::move(store)) {}

// A store given to the constructor wins; otherwise the open one is looked up at each call, so it
// may change between loads.
std::shared_ptr<BaseProvider> OfxStatementLoader::provider() const {
    const std::shared_ptr<OpenDataStore> store = store_ ? store_ : openDataStore();
    return store ? store->dataProvider() : nullptr;
}

std::shared_ptr<BalanceLogic> OfxStatementLoader::balances() const {
    const std::shared_ptr<BaseProvider> store = provider();
    return store ? store->getLogicForType<Balance>() : nullptr;
}

std::shared_ptr<Balance> OfxStatementLoader::loadTransactionsFromFile(const std::string& path,
                                                                      DirectConnectError* error) {
    // Reset before anything can fail, so an early return never leaves the entries of an earlier
    // file behind.
    loaded_ = false;
    statement_.reset();
    transactions_.clear();
    const std::shared_ptr<BalanceLogic> accounts = balances();
    std::shared_ptr<Balance> account;
    // The starting choice is the last import account, then the substitute; it stays in force
    // unless the statement's own account id finds a better one.
    if (accounts) {
        account = accounts->getLastImportObject();
        if (!account)
            account = accounts->substituteObjectForCategory(nullptr);
    }
    const std::optional<InEBankStatementKind> kind =
        OfxStatementFileFacts::statementKindOfFile(path);
    // Here error is left untouched, so a file without a marker cannot be told from a success by
    // error alone.
    if (!kind)
        return account;
    const std::shared_ptr<InEBankStatement> statement = makeInEBankStatement(*kind);
    statement->config("CodePage=4");
    try {
        statement->readOFXDataFile(path);
    } catch (const OfxKitError& failure) {
        if (error) {
            error->domain = "OFX_From_File";
            error->code = statement->lastErrorCode();
            // With a kit code of 0 the exception's own text is used instead of the kit's last
            // error.
            error->localizedDescription =
                statement->lastErrorCode() != 0 ? statement->lastError() : failure.what();
            error->userInfo["filePath"] = path;
        }
        return account;
    }
    statement_ = statement;
    // Card statements skip this look-up and keep the starting account. It has to come before the
    // switch, because the load methods receive the account.
    if (*kind != InEBankStatementKind::creditCard && accounts)
        if (auto owner = accounts->getCashFlowByOfxAccountId(statement->accountId(), {}))
            account = owner;
    switch (*kind) {
    case InEBankStatementKind::bank:
        loadBankingTransactionsFromStatement(statement.get(), account);
        break;
    case InEBankStatementKind::creditCard:
        loadCreditCardTransactionsFromStatement(statement.get(), account);
        break;
    case InEBankStatementKind::investment:
        loadInvestmentTransactionsFromStatement(statement.get(), account);
        break;
    }
    return account;
}

} // namespace ledrix
