// The category merge: applies a received category change so that the local two-level tree stays
// consistent. The received category carries its parent and its children, each with the date of
// its last change on the sender (dateLastChange) and whether transactions use it there.
//
//  - a child missing here is created under the received category;
//  - a child present here moves under the received category only when the sender's information
//    about it is newer, or when transactions hang on either copy (they must stay reachable);
//  - a split category (one with a 'General' sub-category) that loses its last child by such a
//    move is retired, and that deletion is always sent on;
//  - a top-level category moving under the received one hands its own children up to it, since
//    the tree has two levels;
//  - every category whose place changed is reloaded, and the local objects stay the ones the
//    identity map and the lists hold.
//
// The merge runs on the merge's thread and never writes a mapped category: it reads the local
// rows into fresh objects, writes those (or the received copies), and once its write committed
// the mapped objects take their rows' values on the main queue (showRowOnceCommitted).
//
// It always answers true: categories are never set aside.
#include "logic/reference/category_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/stored_date.h"
#include "store/transaction.h"
#include "sync/merge_engine.h"
#include "sync/sync_indicator.h"

#include <algorithm>

namespace ledrix {

namespace {

struct CategoryMergeState {
    std::shared_ptr<SyncLogic> journal;
    std::shared_ptr<BaseProvider> books;
    std::shared_ptr<CategoryLogic> categories;
    bool sendiCloud = false;
    bool changed = false;
    std::vector<std::shared_ptr<Categories>> notedParents;

    std::optional<platform::Date> journalDate(const std::string& key) const {
        auto row = journal->getSync(key);
        return row ? row->systemDate : std::nullopt;
    }

    // A change record for a category without a journal row, stamped now, then given `date`.
    std::shared_ptr<Sync> newOrigin(const std::string& key, std::optional<platform::Date> date) {
        auto origin = journal->newSync();
        origin->tableName = "category";
        origin->itemId = key;
        origin->action = SyncAction::Edited;
        journal->fillSyncNow(*origin);
        origin->systemDate = date;
        return origin;
    }

    // The journal row of a key given `date`, or a new record when there is none.
    std::shared_ptr<Sync> originFromJournal(const std::string& key,
                                            std::optional<platform::Date> date) {
        auto origin = journal->getSync(key);
        if (!origin)
            return newOrigin(key, date);
        origin->systemDate = date;
        return origin;
    }

    SyncWriteOptions optionsFor(std::shared_ptr<Sync> origin, bool send) const {
        SyncWriteOptions options = SyncWriteOptions::fromSync(std::move(origin));
        options.sendICloud = send;
        return options;
    }

    void storeIcon(const Categories& category) {
        journal->checkExistImage(category.imageData(), category.imageName());
    }

    void noteParentOf(const std::shared_ptr<Categories>& local) {
        if (!local || !local->hasParent())
            return;
        if (auto parent = categories->category(*local->parentCategoryPrimaryKey()))
            notedParents.push_back(parent);
    }

    // Writes the received copy over the local category and keeps the local object the mapped
    // one: once the write is committed (alone or with its batch; never when that rolls back) it
    // takes the map entry back from the received copy and the row's values on the main queue.
    bool editOver(const std::shared_ptr<Categories>& received,
                  const std::shared_ptr<Categories>& local, const SyncWriteOptions& options) {
        bool written = categories->editObject(received, options);
        if (written && local && local != received)
            showRowOnceCommitted(local, received);
        changed = changed || written;
        return written;
    }

    // Once the batch commits, `local` is the mapped object again (in place of `received`) and
    // takes its row's values on the main queue, then its place in the lists there.
    void showRowOnceCommitted(const std::shared_ptr<Categories>& local,
                              const std::shared_ptr<Categories>& received) {
        books->performAfterCommit([logic = categories, local, received] {
            auto provider = logic->provider();
            if (!provider)
                return;
            if (received && received != local)
                logic->checkRemoveObject(received);
            const std::string& key = local->primaryKey();
            auto row = logic->readRow(key);
            if (!row) {
                // The row is gone (a deletion of a category nothing used).
                logic->checkRemoveObject(local);
                if (provider->getObject(key) == local)
                    provider->removeObjectForKey(key);
                return;
            }
            provider->setObject(local, key);
            BaseLogic::onMainQueue([logic, local, row] {
                CategoryLogic::takeRowValues(*local, *row);
                logic->placeIfLoaded(local);
            });
        });
    }

    bool add(const std::shared_ptr<Categories>& received, const SyncWriteOptions& options) {
        bool written = categories->addObject(received, options);
        changed = changed || written;
        return written;
    }

    // Deletes the local category through a fresh copy of its row: the mapped object takes the
    // deletion mark only once the batch committed, on the main queue.
    void deleteLocal(const std::shared_ptr<Categories>& local, const SyncWriteOptions& options) {
        auto row = categories->readRow(local->primaryKey());
        if (!row)
            return;
        if (categories->deleteObject(row, options))
            showRowOnceCommitted(local, row);
    }

    // The mapped category of a key and a fresh copy of its row with what the merge weighs
    // (whether transactions use it, the journal's date): the merge reads the copy only.
    struct LocalCategory {
        std::shared_ptr<Categories> mapped;
        std::shared_ptr<Categories> row;
    };
    LocalCategory localCategory(const std::string& key) {
        auto mapped = categories->category(key);
        auto row = mapped ? categories->readRow(key) : nullptr;
        if (!row)
            return {};
        categories->fillHasTransaction(*row);
        row->setDateLastChange(journalDate(key));
        return {std::move(mapped), std::move(row)};
    }
};

bool isSplitCategory(const Categories& category) {
    return category.checkForGeneralCategory() && !category.checkForGeneralCategory()->empty();
}

} // namespace

bool SyncMergeLogic::syncCategory(const std::shared_ptr<Sync>& change, bool sendiCloud) {
    auto books = store();
    if (!books || !change)
        return true;
    SyncIndicatorRaise raised;
    CategoryMergeState merge;
    merge.journal = journal_;
    merge.books = books;
    merge.categories = books->getLogicForType<Categories>();
    merge.sendiCloud = sendiCloud;
    auto& categories = merge.categories;
    auto local = categories->category(change->itemId);

    if (change->action == SyncAction::Deleted) {
        if (local)
            merge.deleteLocal(local, merge.optionsFor(change, sendiCloud));
        return true;
    }
    auto received = std::dynamic_pointer_cast<Categories>(change->object);
    if (!received)
        return true;

    categories->performInTransaction([&] {
        const std::optional<platform::Date> receivedDate = received->dateLastChange();
        const std::optional<platform::Date> localDate = merge.journalDate(received->primaryKey());
        const bool deferNewChildren = isSplitCategory(*received);
        Categories::CategoryList kept;
        Categories::CategoryList deferred;
        const Categories::CategoryList children = received->isCategoryArrayLoaded()
                                                      ? received->categoryArray()
                                                      : Categories::CategoryList{};

        for (const auto& child : children) {
            if (!child || child->primaryKey().empty())
                continue;
            auto [mappedChild, localChild] = merge.localCategory(child->primaryKey());
            if (!localChild) {
                kept.push_back(child);
                if (deferNewChildren) {
                    deferred.push_back(child);
                    continue;
                }
                merge.storeIcon(*child);
                child->setParentCategory(received);
                merge.add(child,
                          merge.optionsFor(merge.newOrigin(child->primaryKey(), change->systemDate),
                                           sendiCloud));
                continue;
            }
            const bool receivedIsNewer =
                firstObjectEarlySecond(localChild->dateLastChange(), child->dateLastChange());
            if (!receivedIsNewer) {
                if (localChild->parentCategoryPrimaryKey() == received->primaryKey()) {
                    kept.push_back(child);
                    continue;
                }
                if (!child->existTransaction() && !localChild->existTransaction())
                    continue; // the newer local child stays where it is
                kept.push_back(child);
                merge.storeIcon(*child);
                merge.noteParentOf(localChild);
                categories->checkRemoveObject(mappedChild);
                child->setParentCategory(received);
                auto row = journal_->getSync(child->primaryKey());
                SyncWriteOptions options = SyncWriteOptions::withoutPerform();
                if (row) {
                    row->systemDate = change->systemDate;
                    options = merge.optionsFor(row, sendiCloud);
                }
                merge.editOver(child, mappedChild, options);
                continue;
            }
            kept.push_back(child);
            merge.storeIcon(*child);
            auto oldParentKey = localChild->parentCategoryPrimaryKey();
            merge.noteParentOf(localChild);
            categories->checkRemoveObject(mappedChild);
            Categories::CategoryList grandchildren =
                localChild->hasParent() ? Categories::CategoryList{} : localChild->categoryArray();
            child->setParentCategory(received);
            merge.editOver(child, mappedChild,
                           merge.optionsFor(merge.originFromJournal(child->primaryKey(),
                                                                    child->dateLastChange()),
                                            sendiCloud));
            if (oldParentKey && !oldParentKey->empty() && *oldParentKey != received->primaryKey()) {
                auto oldParent = categories->category(*oldParentKey);
                auto oldParentRow = oldParent ? categories->readRow(*oldParentKey) : nullptr;
                if (oldParentRow && isSplitCategory(*oldParentRow) && !oldParentRow->isDeleted() &&
                    oldParentRow->categoryArray().empty()) {
                    oldParentRow->setIsDeleted(true);
                    auto row = journal_->getSync(oldParentRow->primaryKey());
                    auto origin =
                        row ? row
                            : merge.newOrigin(oldParentRow->primaryKey(), child->dateLastChange());
                    merge.editOver(oldParentRow, oldParent, merge.optionsFor(origin, true));
                }
            }
            for (const auto& grandchild : grandchildren) {
                if (!grandchild || grandchild->primaryKey() == received->primaryKey())
                    continue;
                auto moved = categories->readRow(grandchild->primaryKey());
                if (!moved)
                    continue;
                moved->setParentCategory(received);
                categories->checkRemoveObject(grandchild);
                merge.editOver(moved, grandchild,
                               merge.optionsFor(merge.originFromJournal(grandchild->primaryKey(),
                                                                        change->systemDate),
                                                sendiCloud));
            }
        }

        for (const auto& child : kept)
            child->setParentCategory(received);
        received->setCategoryArray(kept);

        if (!local) {
            merge.storeIcon(*received);
            merge.add(received, merge.optionsFor(change, sendiCloud));
        } else {
            auto localRow = categories->readRow(local->primaryKey());
            received->setDateLastChange(receivedDate);
            const bool becomesParent = localRow && localRow->hasParent() && !kept.empty();
            if (becomesParent || wins(storedSeconds(receivedDate), storedSeconds(localDate))) {
                merge.storeIcon(*received);
                merge.editOver(received, local, merge.optionsFor(change, sendiCloud));
            }
        }
        for (const auto& child : deferred) {
            merge.storeIcon(*child);
            merge.add(child, merge.optionsFor(change, sendiCloud));
        }
        return true;
    });

    if (!merge.changed) {
        received->clearCategory();
        return true;
    }
    // The categories whose place changed read their rows again: the old parents, the category
    // and its children, each once.
    std::vector<std::string> reloadKeys;
    auto noteKey = [&](const std::string& key) {
        if (!key.empty() &&
            std::find(reloadKeys.begin(), reloadKeys.end(), key) == reloadKeys.end())
            reloadKeys.push_back(key);
    };
    for (const auto& parent : merge.notedParents)
        if (parent->primaryKey() != received->primaryKey())
            noteKey(parent->primaryKey());
    noteKey(received->primaryKey());
    for (const auto& child : received->categoryArray())
        if (child)
            noteKey(child->primaryKey());
    if (local)
        books->performAfterCommit([categories, local] { categories->checkRemoveObject(local); });
    std::shared_ptr<Categories> merged;
    for (const auto& key : reloadKeys) {
        auto category = categories->category(key);
        if (!category)
            continue;
        merge.showRowOnceCommitted(category, nullptr);
        if (key == received->primaryKey())
            merged = category;
    }
    if (merged)
        books->performAfterCommit([transactions = books->getLogicForType<Transaction>(), merged] {
            transactions->reloadCategory(merged);
        });
    return true;
}

} // namespace ledrix
