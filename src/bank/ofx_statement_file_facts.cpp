/*
 * Reads a statement file from the documents folder, writes what it learns into an import list
 * entry, and hooks the bank services into the lower layers. Control runs from the marker to a
 * kind, from the kind to a kit statement, and from that statement to the entry's dates, account id
 * and owner. The object holds no state between calls except the optional books given to its
 * constructor. registerBankServices has to run before other layers rely on the hooks it sets.
 */
#include "bank/ofx_statement_file_facts.h"

#include "bank/balance_status_view_controller.h"
#include "bank/bank_direct_connect_services.h"
#include "bank/direct_connect_settings_view_controller.h"
#include "bank/file_reader.h"
#include "bank/ofx_bank_info.h"
#include "bank/ofx_statement_loader.h"
#include "exchange/ofx_file.h"
#include "exchange/ofx_transaction_loader.h"
#include "logic/import/ofx_transaction.h"
#include "logic/transactions/transaction_logic.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/path.h"
#include "shell/usage_statistics.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/data_store_hooks.h"
#include "store/database_provider.h"
#include "store/open_data_store.h"
#include "store/transaction.h"

#include <algorithm>

namespace ledrix {

OfxStatementFileFacts::OfxStatementFileFacts(std::shared_ptr<TransactionLogic> books)
    : books_(std::move(books)) {}

// The order here is tied to the case numbers in statementKindOfFile: "<CCSTMTTRNRS>" sits at index
// 1, which is returned as creditCard. Reordering or inserting a marker means changing that switch
// too.
const std::vector<std::string>& OfxStatementFileFacts::statementMarkers() {
    static const std::vector<std::string> markers = {"<STMTTRNRS>", "<CCSTMTTRNRS>",
                                                     "<INVSTMTTRNRS>"};
    return markers;
}

std::string OfxStatementFileFacts::datePatternOf(InEBankStatement& statement) {
    std::string pattern = statement.config("DateFormat");
    // In Unicode date patterns "Y" is the week-based year, which can differ from the calendar year
    // around New Year. "MM/dd/YYYY" therefore becomes "MM/dd/yyyy"; the other letters stay as they
    // are.
    std::replace(pattern.begin(), pattern.end(), 'Y', 'y');
    return pattern;
}

std::optional<InEBankStatementKind>
OfxStatementFileFacts::statementKindOfFile(const std::string& path) {
    const std::unique_ptr<FileReader> reader = FileReader::initWithFilePath(path);
    // Returning a kind rather than none matters to the callers: they go on to readOFXDataFile and
    // meet its error, while none would end their work quietly.
    if (!reader)
        return InEBankStatementKind::bank;
    switch (reader->containString(statementMarkers())) {
    case 0:
        return InEBankStatementKind::bank;
    case 1:
        return InEBankStatementKind::creditCard;
    case 2:
        return InEBankStatementKind::investment;
    default:
        return std::nullopt;
    }
}

// Resolved anew on each call, so the reader registered at start-up without books follows whichever
// profile is open. Null when no store is open or it has no provider.
std::shared_ptr<TransactionLogic> OfxStatementFileFacts::books() const {
    if (books_)
        return books_;
    const std::shared_ptr<OpenDataStore> store = openDataStore();
    const std::shared_ptr<BaseProvider> provider = store ? store->dataProvider() : nullptr;
    return provider ? provider->getLogicForType<Transaction>() : nullptr;
}

bool OfxStatementFileFacts::isImportedTransactionsInFile(
    OfxFile& file, const std::vector<std::shared_ptr<Balance>>* accounts) {
    const std::string path =
        platform::appendingPathComponent(BaseProvider::documentsPath(), file.fileName());
    const std::optional<InEBankStatementKind> kind = statementKindOfFile(path);
    if (!kind)
        return false;
    try {
        const std::shared_ptr<InEBankStatement> statement = makeInEBankStatement(*kind);
        statement->config("CodePage=4");
        statement->readOFXDataFile(path);
        return isImportedTransactionsInFileWithStatement(file, accounts, *statement);
    } catch (const OfxKitError&) {
        // A file the kit cannot read keeps the facts it had.
        return false;
    }
}

bool OfxStatementFileFacts::isImportedTransactionsInFileWithStatement(
    OfxFile& file, const std::vector<std::shared_ptr<Balance>>* accounts,
    InEBankStatement& statement) {
    const std::string pattern = datePatternOf(statement);
    platform::DateFormatter formatter;
    // A fixed locale keeps the user's region and calendar settings from changing how the
    // statement's dates are parsed.
    formatter.setLocale(platform::Locale("en_US_POSIX"));
    if (!pattern.empty())
        formatter.setDateFormat(pattern);
    file.setDateStart(OfxTransactionLoader::dateFromString(statement.startDate(), formatter));
    file.setDateEnd(OfxTransactionLoader::dateFromString(statement.endDate(), formatter));
    const bool card = statement.kind() == InEBankStatementKind::creditCard;
    // The card number is not shown as the entry's account id, yet it still serves as the account
    // part of the look-up keys below.
    if (card)
        file.setAccountId(std::nullopt);
    else
        file.setAccountId(statement.accountId());
    // Cleared before the early returns, so an owner found by an earlier run cannot linger when
    // there are no accounts or no books to ask.
    file.setBalance(nullptr);

    if (!accounts || accounts->empty()) {
        file.setImported(false);
        return false;
    }
    const std::shared_ptr<TransactionLogic> logic = books();
    if (!logic)
        return false;
    const std::string keyAccountId = card ? statement.cardNumber() : statement.accountId();
    // The FITIDs do not depend on the account, so they are collected once and reused for each
    // account in the search.
    std::vector<std::string> fitids;
    fitids.reserve(static_cast<std::size_t>(statement.txCount()));
    OfxKeyPartsWithoutFITID keyParts;
    for (int index = 0; index < statement.txCount(); ++index)
        fitids.push_back(OfxStatementLoader::keyFITID(statement, index, keyParts));
    std::shared_ptr<Balance> owner;
    // Accounts are the outer loop, so list order decides: if the first account holds only the
    // fifth entry and the second holds the first entry, the first account wins. Without a hit, 3
    // accounts and 200 entries cost 600 look-ups.
    const auto findOwner = [&] {
        for (const std::shared_ptr<Balance>& account : *accounts) {
            if (!account)
                continue;
            const std::string& accountKey = account->primaryKey();
            for (const std::string& fitid : fitids) {
                // The account's primary key is part of the look-up key, so the same FITID has to
                // be turned into a new key for each account.
                const std::string ofxKey =
                    OfxTransaction::primaryKeyForOfxAccountId(keyAccountId, fitid, accountKey);
                if (logic->existTransactionByOfxId(ofxKey, accountKey)) {
                    owner = account;
                    return true;
                }
            }
        }
        // Both exits return true, hit or no hit; the outcome travels only through the captured
        // owner.
        return true;
    };
    // One read transaction for all look-ups: outside one, SQLite takes and drops its file lock
    // around every single statement, which costs more than the look-up itself.
    if (const std::shared_ptr<BaseProvider> provider = logic->provider())
        provider->performInSavepoint(findOwner);
    else
        findOwner();
    // Both fields come from the same owner, so after a finished search the entry is imported
    // exactly when it has a balance.
    file.setImported(owner != nullptr);
    file.setBalance(owner);
    return owner != nullptr;
}

void registerBankServices() {
    OfxFileFactsReader::registerReader(std::make_shared<OfxStatementFileFacts>());
    setDirectConnectServices(std::make_shared<BankDirectConnectServices>());
    // This is a local copy of the current hooks. Changing one member and storing the whole set
    // back keeps the hooks that others have installed.
    DataStoreServices services = dataStoreServices();
    services.updateBankInfoDatabase = [](DatabaseProvider& store) {
        return store.getLogicForType<OfxBankInfo>()->updateDatabase();
    };
    setDataStoreServices(std::move(services));
    // The usage statistics count the banks the user added to the directory.
    UsageStatistics::setUserBankInfoCounter([](DatabaseProvider& store) {
        const auto banks = store.getLogicForType<OfxBankInfo>();
        return banks ? static_cast<int>(banks->getUserBankInfoArray().size()) : 0;
    });
    // The account screens' Direct Connect settings and bank status popup.
    registerDirectConnectSettingsScreen();
    registerBalanceStatusPopup();
    // Exchanges of a program that stopped mid-request, and the shared log of older versions.
    BaseProvider::removeStaleOfxLogs();
}

} // namespace ledrix
