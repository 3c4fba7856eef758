// The profile's default currency through the key-value store: published when the books have one
// the store lacks, taken when another device changed it.
#include "sync/cloud_sync_logic.h"

#include "logic/reference/currency_logic.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/open_data_store.h"

#include "platform/foundation/queue.h"
#include "platform/services/ubiquitous_key_value_store.h"

namespace ledrix {

// ---- The default currency ----------------------------------------------------------------------

namespace {

constexpr const char* kCloudCurrencyEntry = "Currency";

// Null stands both for a store that is not an OpenDataStore and for one without a default
// currency.
std::shared_ptr<Currency> defaultCurrencyOfStore(BaseProvider& store) {
    auto* open = dynamic_cast<OpenDataStore*>(&store);
    return open ? open->defaultCurrency() : nullptr;
}

} // namespace

void CloudSyncLogic::publishDefaultCurrency(BaseProvider& store, const std::string& profileKey) {
    auto currency = defaultCurrencyOfStore(store);
    auto keyValues = keyValueStore();
    if (!currency || currency->key().empty() || !keyValues)
        return;
    // The profile's whole dictionary is read, changed in one entry and written back, so its other
    // entries survive. A missing dictionary starts as an empty one.
    auto entries =
        keyValues->dictionaryForKey(profileKey).value_or(platform::PropertyListDictionary{});
    const auto* current = entries.find(kCloudCurrencyEntry);
    const std::string* code = current ? current->asString() : nullptr;
    // An equal code is not written again. An entry that is not a string leaves `code` null and is
    // overwritten.
    if (code && *code == currency->key())
        return;
    entries.set(kCloudCurrencyEntry, currency->key());
    keyValues->setObject(entries, profileKey);
    keyValues->synchronize();
}

void CloudSyncLogic::sendDefaultCurrency() {
    resolveJournal();
    // The weak pointer lets the object go while the block waits; the block then finds `self` null
    // and returns.
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    platform::Queue::global(platform::Queue::Priority::Background).async([weakSelf] {
        auto self = weakSelf.lock();
        auto logic = self ? self->journal() : nullptr;
        auto store = logic ? logic->provider() : nullptr;
        auto folder = self ? self->profileFolderName() : std::nullopt;
        if (!store || !folder || !self->iCloudAvalibleAndOn())
            return;
        // The key is the folder name without its first character, the same key that
        // `receiveChangeStore` reads. The name must not be empty, as `substr(1)` would throw.
        self->publishDefaultCurrency(*store, folder->substr(1));
    });
}

void CloudSyncLogic::receiveChangeStore() {
    auto logic = journal();
    auto store = logic ? logic->provider() : nullptr;
    if (!store)
        return;
    std::weak_ptr<CloudSyncLogic> weakSelf = weak_from_this();
    // The journal and its store are looked up again inside the block, because either may be gone
    // by the time it runs.
    store->qLoadData()->async([weakSelf] {
        auto self = weakSelf.lock();
        auto logic = self ? self->journal() : nullptr;
        auto store = logic ? logic->provider() : nullptr;
        auto folder = self ? self->profileFolderName() : std::nullopt;
        if (!store || !folder || !self->cloudSwitchOn())
            return;
        auto keyValues = self->keyValueStore();
        if (!keyValues)
            return;
        // Held until the block ends, so it spans the currency lookups and the edit below; null
        // when the environment provides no scope.
        auto scope =
            self->environment_.storeWorkScope ? self->environment_.storeWorkScope() : nullptr;
        const std::string profileKey = folder->substr(1);
        keyValues->synchronize();
        auto entries = keyValues->dictionaryForKey(profileKey);
        const auto* entry = entries ? entries->find(kCloudCurrencyEntry) : nullptr;
        const std::string* code = entry ? entry->asString() : nullptr;
        // With no usable code in the key-value store there is nothing to take, so the books offer
        // their own default instead.
        if (!code || code->empty()) {
            self->publishDefaultCurrency(*store, profileKey);
            return;
        }
        auto local = defaultCurrencyOfStore(*store);
        if (local && local->key() == *code)
            return;
        auto currencies = store->getLogicForType<Currency>();
        auto received = currencies ? currencies->currency(*code) : nullptr;
        // A code for which the books have no currency leaves the present default as it is.
        if (!received)
            return;
        // Reached only when the received code differs from the local default or there is none:
        // with "EUR" here and "USD" received, the books' "USD" is marked as default and then
        // handed to the edit.
        received->setIsDefault(true);
        currencies->editDefaultCurrencyWithoutSync(received);
    });
}

} // namespace ledrix
