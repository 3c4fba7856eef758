// Costs of the synchronisation payload: one file of 100 change records, each carrying a
// transaction-sized record (about thirty keys) that shares its account, currency and category with
// the others, archived and read back in the XML form of the device-to-device files and the binary
// form of the change files.
#include "peak_memory.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <benchmark/benchmark.h>

namespace {

using namespace platform;

// Builds a list of change records in memory and times turning it into archive bytes and back, once
// for each of two property list formats. A change holds a transaction, which in turn holds three
// reference records; each type writes its fields under string keys and reads them back under the
// same keys. Building the payload also registers the record classes by name, so it has to run
// before anything is decoded. The two timing helpers take the format as a parameter, and thin
// wrappers give each combination its own benchmark.
struct BenchReference : Codable {
    std::string primaryKey, name;
    std::string archiveClassName() const override { return "BenchReference"; }
    void encodeWithCoder(Coder& coder) const override {
        coder.encodeObject(primaryKey, "primaryKey");
        coder.encodeObject(name, "name");
        coder.encodeObject(std::string(), "imageName");
        coder.encodeBool(false, "isDeleted");
    }
    void initWithCoder(Coder& coder) override {
        // A missing string becomes an empty one, so decoding a record never fails here for want of
        // a key.
        primaryKey = coder.decodeStringForKey("primaryKey").value_or("");
        name = coder.decodeStringForKey("name").value_or("");
        // Read and thrown away: the record has no field for these keys, but looking them up
        // belongs to the cost being measured.
        coder.decodeStringForKey("imageName");
        coder.decodeBoolForKey("isDeleted");
    }
};

// Stands for a full-sized record: it writes 29 keys, though just six have a field behind them. The
// rest are constants, there to give the archive a realistic size and mix of value types.
struct BenchTransaction : Codable {
    std::string primaryKey;
    double sum = 0;
    Date date;
    // Shared pointers, because the payload hands the same three objects to all its transactions.
    // Giving each transaction its own copies would change what is measured.
    std::shared_ptr<BenchReference> account, category, currency;
    std::string archiveClassName() const override { return "BenchTransaction"; }
    void encodeWithCoder(Coder& coder) const override {
        coder.encodeObject(primaryKey, "primaryKey");
        coder.encodeObject(std::string(), "name");
        coder.encodeObject(std::string(), "imageName");
        coder.encodeBool(false, "isDeleted");
        coder.encodeDouble(sum, "sum");
        coder.encodeInt32(1, "count");
        coder.encodeObject("Lunch with the team", "description");
        coder.encodeObject(date, "date");
        coder.encodeObject(currency, "currency");
        coder.encodeObject(ArchiveArray(), "imageArray");
        coder.encodeObject(ArchiveArray(), "soundArray");
        coder.encodeInt32(0, "indexNumber");
        // The account travels under the key "cashFlow", not under its field's name; the reader has
        // to use the same key.
        coder.encodeObject(account, "cashFlow");
        // An explicit null still puts the key into the record, as do the six nulls in the loop
        // below.
        coder.encodeObject(nullptr, "secondCashFlow");
        coder.encodeDouble(0, "secondSum");
        coder.encodeObject(category, "category");
        coder.encodeDouble(0, "interest");
        coder.encodeDouble(0, "principal");
        coder.encodeBool(false, "isQuantitative");
        for (const char* key :
             {"ofxId", "ofxSIC", "ofxTRNTYPE", "ofxPAYEEID", "ofxNAME", "ofxMEMO"})
            coder.encodeObject(nullptr, key);
        coder.encodeInt32(0, "transactionClassType");
        coder.encodeBool(false, "isBalanceChange");
        coder.encodeInt32(1, "isCleared");
        coder.encodeObject("1042", "checkNumber");
    }
    // Looks up all 29 written keys but keeps six values: primaryKey, sum, date, currency, account
    // and category. A key added to the encoder needs its counterpart here, or the two directions
    // no longer measure the same record.
    void initWithCoder(Coder& coder) override {
        primaryKey = coder.decodeStringForKey("primaryKey").value_or("");
        coder.decodeStringForKey("name");
        coder.decodeStringForKey("imageName");
        coder.decodeBoolForKey("isDeleted");
        sum = coder.decodeDoubleForKey("sum");
        coder.decodeInt32ForKey("count");
        coder.decodeStringForKey("description");
        // An absent date falls back to a default-constructed one.
        date = coder.decodeDateForKey("date").value_or(Date());
        currency = coder.decodeRecordForKey<BenchReference>("currency");
        coder.decodeArrayForKey("imageArray");
        coder.decodeArrayForKey("soundArray");
        coder.decodeInt32ForKey("indexNumber");
        account = coder.decodeRecordForKey<BenchReference>("cashFlow");
        // Written as null, so there is no record to keep; the typed lookup is still part of the
        // cost.
        coder.decodeRecordForKey<BenchReference>("secondCashFlow");
        coder.decodeDoubleForKey("secondSum");
        category = coder.decodeRecordForKey<BenchReference>("category");
        coder.decodeDoubleForKey("interest");
        coder.decodeDoubleForKey("principal");
        coder.decodeBoolForKey("isQuantitative");
        for (const char* key :
             {"ofxId", "ofxSIC", "ofxTRNTYPE", "ofxPAYEEID", "ofxNAME", "ofxMEMO"})
            coder.decodeStringForKey(key);
        coder.decodeInt32ForKey("transactionClassType");
        coder.decodeBoolForKey("isBalanceChange");
        coder.decodeInt32ForKey("isCleared");
        coder.decodeStringForKey("checkNumber");
    }
};

// The outermost record of each entry. Encoding it pulls in the transaction, and through that the
// shared references, so archiving the list reaches the whole graph.
struct BenchChange : Codable {
    std::string itemId;
    std::shared_ptr<BenchTransaction> object;
    std::string archiveClassName() const override { return "BenchChange"; }
    void encodeWithCoder(Coder& coder) const override {
        coder.encodeObject(itemId, "itemId");
        coder.encodeObject("transactions", "tableName");
        coder.encodeInt32(2, "action");
        coder.encodeInt32(17, "syncCount");
        coder.encodeObject(Date(1358348400), "systemDate");
        coder.encodeInt32(53, "versionDatabase");
        coder.encodeObject(object, "object");
    }
    // Keeps the id and the nested transaction; the other five keys are looked up and their values
    // dropped.
    void initWithCoder(Coder& coder) override {
        itemId = coder.decodeStringForKey("itemId").value_or("");
        coder.decodeStringForKey("tableName");
        coder.decodeInt32ForKey("action");
        coder.decodeInt32ForKey("syncCount");
        coder.decodeDateForKey("systemDate");
        coder.decodeInt32ForKey("versionDatabase");
        object = coder.decodeRecordForKey<BenchTransaction>("object");
    }
};

// The class names the unarchiver is given as permitted. They have to match what archiveClassName
// returns, and a new record type in the payload needs an entry here as well as a registration.
const ArchiveClassAllowList kAllowed = {"BenchReference", "BenchTransaction", "BenchChange"};

ArchiveArray payload() {
    // The registered name has to equal the one the type reports through archiveClassName. Both
    // benchmark directions pass through here, so decoding finds the classes registered.
    registerArchiveClass<BenchReference>("BenchReference", {"BaseGuideObject"});
    registerArchiveClass<BenchTransaction>("BenchTransaction", {"BaseModelObject"});
    registerArchiveClass<BenchChange>("BenchChange", {});
    auto reference = [](const char* key, const char* name) {
        auto record = std::make_shared<BenchReference>();
        record->primaryKey = key;
        record->name = name;
        return record;
    };
    // Created once, before the loop, so that the hundred transactions below point at the same
    // three objects.
    auto account = reference("5C8E3A0E-2F4B-4B8E-9A5B-0F0E3D2C1B0A", "Cash");
    auto category = reference("9D0A6A7C-1B2C-4D3E-8F90-A1B2C3D4E5F6", "Food");
    auto currency = reference("USD", "US Dollar");
    ArchiveArray changes;
    for (int i = 0; i < 100; ++i) {
        auto transaction = std::make_shared<BenchTransaction>();
        // Adding 1000 keeps the number at four digits, so the keys are equally long and distinct:
        // i = 0 gives 00001000-AAAA-..., i = 99 gives 00001099-AAAA-...
        transaction->primaryKey =
            "0000" + std::to_string(1000 + i) + "-AAAA-BBBB-CCCC-DDDDEEEEFFFF";
        transaction->sum = 12.5 + i;
        // Dates lie one hour apart; the floating-point factor makes the whole sum a double.
        transaction->date = Date(1358348400 + i * 3600.0);
        transaction->account = account;
        transaction->category = category;
        transaction->currency = currency;
        auto change = std::make_shared<BenchChange>();
        // The change refers to its transaction by key as well as holding it, so the same text is
        // encoded in both records.
        change->itemId = transaction->primaryKey;
        change->object = transaction;
        changes.emplace_back(change);
    }
    return changes;
}

void archive(benchmark::State& state, PropertyListFormat format) {
    // Built before the loop, so creating the records is not timed.
    ArchiveArray changes = payload();
    std::size_t bytes = 0;
    for (auto _ : state) {
        PropertyListData data = KeyedArchiver::archivedData(changes, format, "Data");
        // Overwritten on each pass; the same payload is archived every time, so the last size
        // stands for the run.
        bytes = data.size();
        benchmark::DoNotOptimize(data);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

void unarchive(benchmark::State& state, PropertyListFormat format) {
    // Archived once, outside the timing. The root key "Data" has to be the one asked for in the
    // loop.
    PropertyListData data = KeyedArchiver::archivedData(payload(), format, "Data");
    for (auto _ : state) {
        // A fresh unarchiver for each pass, so reading the bytes is timed again and no objects
        // decoded earlier are reused.
        KeyedUnarchiver unarchiver(data, kAllowed);
        auto changes = unarchiver.decodeArrayForKey("Data");
        // Guards against timing a failed decode. The 100 has to follow the loop count in
        // payload().
        if (!changes || changes->size() != 100)
            state.SkipWithError("the payload did not decode");
        benchmark::DoNotOptimize(changes);
    }
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

// The wrappers exist because a registered benchmark receives just the state; the format is fixed
// here.
void BM_Archive100ChangesXml(benchmark::State& state) {
    archive(state, PropertyListFormat::Xml);
}
void BM_Archive100ChangesBinary(benchmark::State& state) {
    archive(state, PropertyListFormat::Binary);
}
void BM_Unarchive100ChangesXml(benchmark::State& state) {
    unarchive(state, PropertyListFormat::Xml);
}
void BM_Unarchive100ChangesBinary(benchmark::State& state) {
    unarchive(state, PropertyListFormat::Binary);
}
BENCHMARK(BM_Archive100ChangesXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Archive100ChangesBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unarchive100ChangesXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unarchive100ChangesBinary)->Unit(benchmark::kMillisecond);

} // namespace
