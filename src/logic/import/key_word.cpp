/*
 * Stores, finds and deletes the memo words that suggest a category, one row of `keyWords` per
 * word. Lookups read the row and then resolve its category key through the category logic, so a
 * changed row shows at the next call. Both writes call perform() after success alone.
 */
#include "logic/import/key_word.h"

#include "logic/reference/category_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"

namespace ledrix {

BaseLogic::Record KeyWordLogic::getObject(const std::string& word) {
    auto store = provider();
    if (!store || word.empty())
        return nullptr;
    Statement statement =
        store->prepareStatement("SELECT `categoryId`, `keyWord` FROM `keyWords` WHERE `keyWord`=?");
    sqliteBindString(statement, 1, word);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    // A key that names no category leaves the word with a null category. The record itself is
    // still returned, so isKeyWord answers true.
    auto category =
        store->getLogicForType<Categories>()->category(sqliteColumnString(statement, 0));
    return std::make_shared<KeyWord>(sqliteColumnString(statement, 1), std::move(category));
}

bool KeyWordLogic::addObject(const Record& record) {
    auto word = std::dynamic_pointer_cast<KeyWord>(record);
    auto store = provider();
    if (!word || !store || word->keyWord().empty())
        return false;
    // Rows imported without a category learn their words under the empty key, which names no
    // category when the word is looked up.
    const std::string categoryKey = word->category() ? word->category()->primaryKey() : "";
    Statement statement =
        store->prepareStatement("INSERT INTO `keyWords` (`keyWord`, `categoryId`) VALUES(?, ?)");
    sqliteBindValues(statement, {word->keyWord(), categoryKey});
    // A plain INSERT replaces nothing; a refused row ends here, before observers hear of it.
    if (store->sqlite3Step(statement) != SQLITE_DONE)
        return false;
    perform();
    return true;
}

bool KeyWordLogic::deleteObject(const Record& record) {
    auto word = std::dynamic_pointer_cast<KeyWord>(record);
    auto store = provider();
    if (!word || !store)
        return false;
    Statement statement = store->prepareStatement("DELETE FROM `keyWords` WHERE `keyWord`=?");
    sqliteBindString(statement, 1, word->keyWord());
    // Deleting a word that is not stored also ends in SQLITE_DONE, so it returns true and
    // notifies.
    if (store->sqlite3Step(statement) != SQLITE_DONE)
        return false;
    perform();
    return true;
}

} // namespace ledrix
