// OpenDataStore: what the records and the reference logics ask of the open profile's data store
// (the profile folder, the profile's key, the default currency and the default class). The
// profile data store implements it beside its BaseProvider and registers itself when a profile
// opens; tests register a small stand-in.
//
//   if (auto store = openDataStore()) {
//       std::string folder = store->accountPath();        // the profile's folder
//   }
//
// A logic finds the store it belongs to through dataStoreOf(provider): the provider itself when
// it implements this interface, else the registered open store.
#pragma once

#include <memory>
#include <string>

namespace ledrix {

class BaseProvider;
class ClassType;
class Currency;
class ReportProvider;

class OpenDataStore {
public:
    virtual ~OpenDataStore() = default;

    // The profile's folder (holding "ObjectsData" and "tmpData").
    virtual std::string accountPath() const = 0;
    // The open profile's primary key.
    virtual std::string accountPrimaryKey() const = 0;
    // The provider of the profile's books.
    virtual std::shared_ptr<BaseProvider> dataProvider() = 0;

    virtual std::shared_ptr<Currency> defaultCurrency() = 0;
    virtual std::shared_ptr<ClassType> defaultClassType() = 0;
    virtual void setDefaultClassType(std::shared_ptr<ClassType> classType) = 0;
    // The currency logic made another currency the default; a store that keeps one follows.
    virtual void setDefaultCurrency(std::shared_ptr<Currency> /*currency*/) {}
    // Writes the time of the last finished rate update into the service row; false when it was
    // not written.
    virtual bool setCurrencyUpdate(double /*secondsSince1970*/) { return false; }
    // The report context of the profile, made when the store opened; none for a store without
    // reports.
    virtual std::shared_ptr<ReportProvider> reportProvider() const { return nullptr; }
};

// The store of the open profile; none while no profile is open.
void setOpenDataStore(std::weak_ptr<OpenDataStore> store);
std::shared_ptr<OpenDataStore> openDataStore();
// The data store a provider belongs to: the provider itself when it is one, else the open store.
std::shared_ptr<OpenDataStore> dataStoreOf(const std::shared_ptr<BaseProvider>& provider);

} // namespace ledrix
