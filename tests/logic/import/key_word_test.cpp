// Learned memo words: stored per word with their category, kept when a second category is tried,
// removed, and followed by a category replaced by another.
#include "logic/import/key_word.h"
#include "logic/reference/category_logic.h"
#include "logic/reference_test_support.h"
#include "store/categories.h"

#include <gtest/gtest.h>

namespace ledrix::testing {
namespace {

class KeyWordTest : public ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        execute("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES "
                "('cat-food', 'Food', 2), ('cat-fuel', 'Fuel', 2)");
        categories = store->getLogicForType<Categories>();
        words = store->getLogicForType<KeyWord>();
    }
    std::shared_ptr<CategoryLogic> categories;
    std::shared_ptr<KeyWordLogic> words;
};

TEST_F(KeyWordTest, WordsPointToOneCategory) {
    EXPECT_FALSE(words->isKeyWord("GROCER"));
    ASSERT_TRUE(
        words->addObject(std::make_shared<KeyWord>("GROCER", categories->category("cat-food"))));
    // A second category for the same word is refused; the first one stays.
    EXPECT_FALSE(
        words->addObject(std::make_shared<KeyWord>("GROCER", categories->category("cat-fuel"))));
    auto word = words->keyWord("GROCER");
    ASSERT_TRUE(word);
    ASSERT_TRUE(word->category());
    EXPECT_EQ(word->category()->primaryKey(), "cat-food");
    EXPECT_EQ(word->keyWord(), "GROCER");
    // Words are compared exactly.
    EXPECT_FALSE(words->isKeyWord("grocer"));
    // A word of no category is stored under the empty key and names no category.
    EXPECT_TRUE(words->addObject(std::make_shared<KeyWord>("FUEL", nullptr)));
    ASSERT_TRUE(words->keyWord("FUEL"));
    EXPECT_FALSE(words->keyWord("FUEL")->category());
    ASSERT_TRUE(words->deleteObject(words->keyWord("FUEL")));

    ASSERT_TRUE(words->deleteObject(word));
    EXPECT_FALSE(words->isKeyWord("GROCER"));
    EXPECT_EQ(scalar("SELECT count(*) FROM keyWords"), "0");
}

TEST_F(KeyWordTest, WordsFollowAReplacedCategory) {
    ASSERT_TRUE(
        words->addObject(std::make_shared<KeyWord>("SHELL", categories->category("cat-food"))));
    // The merge gives a category a new key.
    ASSERT_TRUE(categories->replaceCategory("cat-food", "cat-merged"));
    EXPECT_EQ(scalar("SELECT categoryId FROM keyWords WHERE keyWord='SHELL'"), "cat-merged");
}

} // namespace
} // namespace ledrix::testing
