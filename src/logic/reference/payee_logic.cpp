/*
 * Moves payees between their table rows and the shared Payee objects, and answers searches and
 * checks straight from the tables. The lists behind getArray come from the base class, which gets
 * its rows through fillArrayFromDatabase and its objects through makeObjectWithStatement;
 * insertRow and updateRow write them back. Reads depend on the column order of the table, because
 * they select every column and pick them by position. Methods that take the provider check it for
 * null and answer with an empty result, except insertRow and updateRow, which need an open store.
 */
#include "logic/reference/payee_logic.h"

#include "store/base_provider.h"

#include <algorithm>

namespace ledrix {
namespace {

// The typed text as a LIKE pattern that matches it literally (with "\" as the escape).
std::string escapeLikePattern(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char character : text) {
        // The backslash is escaped along with the two wildcards, as it would otherwise act on the
        // character after it. "5%_a" becomes "5\%\_a".
        if (character == '%' || character == '_' || character == '\\') {
            escaped.push_back('\\');
        }
        escaped.push_back(character);
    }
    return escaped;
}

} // namespace

BaseLogic::Record PayeeLogic::makeObjectWithStatement(const Statement& statement) {
    // The positions follow `SELECT *`: key, name, image name, email, description, deleted mark.
    // Both overloads of reloadObject rest on the same order, so a change to the table's columns
    // must be matched here and there.
    auto payee = std::make_shared<Payee>(sqliteColumnString(statement, 0));
    payee->setName(sqliteColumnString(statement, 1));
    payee->setImageName(sqliteColumnString(statement, 2));
    payee->setEmail(sqliteColumnString(statement, 3));
    payee->setDescription(sqliteColumnString(statement, 4));
    payee->setIsDeleted(sqliteColumnInt(statement, 5) != 0);
    return payee;
}

bool PayeeLogic::insertRow(const BaseObject& record) {
    const auto& payee = dynamic_cast<const Payee&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "INSERT INTO `payee` (`primaryKey`, `name`, `imageName`, `email`, `description`, "
        "`isDeleted`) VALUES(?, ?, ?, ?, ?, ?)");
    // An absent email or description is stored as empty text, not as NULL, so the row cannot tell
    // the two apart.
    sqliteBindValues(statement, {payee.primaryKey(), payee.name(), payee.imageName(),
                                 payee.email().value_or(""), payee.description().value_or(""),
                                 payee.isDeleted() ? 1 : 0});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

bool PayeeLogic::updateRow(const BaseObject& record) {
    const auto& payee = dynamic_cast<const Payee&>(record);
    auto store = provider();
    Statement statement = store->prepareStatement(
        "UPDATE `payee` SET `name`=?, `imageName`=?, `email`=?, `description`=?, `isDeleted`=? "
        "WHERE `primaryKey`=?");
    // The key comes last here, unlike in insertRow, because its placeholder stands in the WHERE
    // clause at the end.
    sqliteBindValues(statement, {payee.name(), payee.imageName(), payee.email().value_or(""),
                                 payee.description().value_or(""), payee.isDeleted() ? 1 : 0,
                                 payee.primaryKey()});
    return store->sqlite3Step(statement) == SQLITE_DONE;
}

BaseLogic::Records PayeeLogic::fillArrayFromDatabase() {
    Records records;
    auto store = provider();
    if (!store) {
        return records;
    }
    Statement statement = store->prepareStatement("SELECT * FROM `payee` ORDER BY `name`");
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        // A row that yields no record is left out, since getArray's sort dereferences each
        // element.
        if (Record record = getObjectWithStatementCash(statement, true)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

BaseLogic::Records PayeeLogic::getArray(bool withDeleted) {
    Records result = arrayObject();
    if (withDeleted) {
        for (const Record& record : arrayDeletedObject()) {
            result.push_back(record);
        }
    }
    // Sorted again because the deleted payees were appended behind the others. The sort is stable,
    // so of two payees with the same name the live one stays ahead of the deleted one. The order
    // is that of operator<, which puts capital letters before small ones: "Zoe" comes before
    // "adam".
    std::stable_sort(result.begin(), result.end(), [](const Record& first, const Record& second) {
        return static_cast<const Payee&>(*first).name() < static_cast<const Payee&>(*second).name();
    });
    return result;
}

bool PayeeLogic::reloadObject(Payee& payee) {
    auto store = provider();
    if (!store) {
        return false;
    }
    Statement statement = store->prepareStatement("SELECT * FROM `payee` WHERE `primaryKey`=?");
    sqliteBindString(statement, 1, payee.primaryKey());
    // Without a row the method returns before the first setter, so the payee keeps its old values.
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return false;
    }
    payee.setName(sqliteColumnString(statement, 1));
    payee.setImageName(sqliteColumnString(statement, 2));
    payee.setEmail(sqliteColumnString(statement, 3));
    payee.setDescription(sqliteColumnString(statement, 4));
    payee.setIsDeleted(sqliteColumnInt(statement, 5) != 0);
    return true;
}

// The row goes into a private payee first, so the database is read on the calling thread while the
// shared object stays untouched. A record that is no payee, or whose row is gone, is left to the
// base class.
void PayeeLogic::reloadObject(const Record& record) {
    auto payee = std::dynamic_pointer_cast<Payee>(record);
    auto row = payee ? std::make_shared<Payee>(payee->primaryKey()) : nullptr;
    if (!row || !reloadObject(*row)) {
        BaseSyncLogic::reloadObject(record);
        return;
    }
    // The shared payee takes the row's values on the main queue only.
    onMainQueue([self = shared_from_this(), payee, row] {
        payee->setName(row->name());
        payee->setImageName(row->imageName());
        payee->setEmail(row->email());
        payee->setDescription(row->description());
        payee->setIsDeleted(row->isDeleted());
        self->placeIfLoaded(payee);
    });
}

std::shared_ptr<Payee> PayeeLogic::searchPayee(const std::string& text, bool increment) {
    std::string pattern = escapeLikePattern(text);
    if (increment) {
        pattern += "%";
    }
    auto store = provider();
    // Tested after the "%" is added: empty text with `increment` gives the pattern "%", which
    // matches the first payee by name, while empty text without it finds none.
    if (pattern.empty() || !store) {
        return nullptr;
    }
    Statement statement = store->prepareStatement(
        "SELECT * FROM `payee` WHERE `name` LIKE ? ESCAPE '\\' ORDER BY `name` LIMIT 1");
    sqliteBindString(statement, 1, pattern);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Payee>(getObjectWithStatementCash(statement, false));
}

std::optional<std::string> PayeeLogic::checkPayeeForExisting(const std::string& name) {
    auto store = provider();
    if (!store) {
        return std::nullopt;
    }
    // There is no filter on `isDeleted`, so the name of a soft-deleted payee counts as taken.
    // existPayee and reportsCount include deleted payees in the same way.
    Statement statement =
        store->prepareStatement("SELECT `primaryKey` FROM `payee` WHERE `name`=? LIMIT 1");
    sqliteBindString(statement, 1, name);
    if (store->sqlite3Step(statement) != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqliteColumnString(statement, 0);
}

bool PayeeLogic::existPayee(const Payee& payee) {
    auto store = provider();
    return store && store->hasRow("SELECT 1 FROM `payee` WHERE `primaryKey`=?", payee.primaryKey());
}

int PayeeLogic::reportsCount() {
    auto store = provider();
    if (!store) {
        return 0;
    }
    Statement statement = store->prepareStatement("SELECT count(*) FROM `payee`");
    return store->sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : 0;
}

bool PayeeLogic::checkForUse(const Record& record) {
    auto store = provider();
    if (!store || !record) {
        return false;
    }
    // The transactions are searched only when no plan line names the payee.
    return store->hasRow("SELECT 1 FROM `planItem` WHERE `payeePrimaryKey`=? LIMIT 1",
                         record->primaryKey()) ||
           store->hasRow("SELECT 1 FROM `transactions` WHERE `payeePrimaryKey`=? LIMIT 1",
                         record->primaryKey());
}

} // namespace ledrix
