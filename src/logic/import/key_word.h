// KeyWord: a memo word the import learned, pointing to the category that entries with it get
// (table `keyWords`, kept on this device only: no change records, never synchronised). A word
// points to one category at most; when a category is replaced by another, its words move with
// it (CategoryLogic::replaceCategory).
//
//   auto words = provider->getLogicForType<KeyWord>();
//   words->addObject(std::make_shared<KeyWord>("GROCER", groceries));
//   if (auto word = words->keyWord("GROCER")) category = word->category();
#pragma once

#include "store/base_logic.h"
#include "store/base_object.h"

#include <memory>
#include <string>

namespace ledrix {

class Categories;
class KeyWordLogic;

// The record's key is its word.
class KeyWord : public BaseObject {
public:
    using Logic = KeyWordLogic;

    KeyWord() : BaseObject(std::string()) {}
    KeyWord(std::string word, std::shared_ptr<Categories> category)
        : BaseObject(std::move(word)), category_(std::move(category)) {}
    std::string className() const override { return "KeyWord"; }

    const std::string& keyWord() const { return primaryKey(); }
    void setKeyWord(std::string word) { setPrimaryKey(std::move(word)); }
    const std::shared_ptr<Categories>& category() const { return category_; }
    void setCategory(std::shared_ptr<Categories> category) { category_ = std::move(category); }

private:
    std::shared_ptr<Categories> category_;
};

class KeyWordLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;

    std::shared_ptr<KeyWord> keyWord(const std::string& word) {
        return std::dynamic_pointer_cast<KeyWord>(getObject(word));
    }
    // The stored word with its category (read anew each time, never mapped), or none.
    Record getObject(const std::string& word) override;
    // Stores the word for its category (none: the empty key); false when the word is stored already (the stored
    // category stays) or the write failed. Notifies the observers on success.
    bool addObject(const Record& record) override;
    // Removes the word; notifies the observers.
    bool deleteObject(const Record& record) override;
    bool isKeyWord(const std::string& word) { return getObject(word) != nullptr; }
};

} // namespace ledrix
