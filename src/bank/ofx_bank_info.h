// OfxBankInfo and OfxBankInfoLogic: the bank directory. A bank of the directory holds what an OFX
// sign-on needs to reach one financial institution (FID, ORG, server address, broker id) and,
// while a connection is set up or used, the user's sign-on and the application identity. The
// directory of a profile is table `ofxBankInfo`: banks the user entered (institutionId -1) and
// presets copied from the preset list shipped with the program (resource "bankinfos.sql", built
// from resources/bank/bankinfos.txt). The demo bank is never stored.
//
//   auto banks = store.getLogicForType<OfxBankInfo>();
//   for (const auto& bank : banks->getDisplayArray())     // user banks, then demo and presets
//       show(bank->bankName);
//
// Design notes:
//  1. Only seven fields are stored; the sign-on name, password and application identity stay in
//     memory (the account keeps the password in the keychain).
//  2. A bank's server address is https only: checkPrefix puts "https://" before an address
//     without a scheme and before one that names "http://" (its rest kept), so no bank of the
//     directory is ever reached in the clear.
//  3. The preset merge (updateDatabase) reads the whole preset list first; only then, inside one
//     savepoint, it deletes the presets no account uses and merges the list in. A list that
//     cannot be opened or read changes nothing and reports false, so the caller keeps the old
//     recorded version and tries again on the next start.
//  4. The demo bank's server address is the setting "ofxDemoBankLocation" (by default the address
//     of the sample statement file among the resources). isDemoBankInfo compares with the current
//     setting, so changing it turns accounts connected to the old demo address into ordinary
//     banks.
//  5. The directory is not synchronised: no change records, no observers told.
#pragma once

#include "store/base_logic.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class OfxBankInfoLogic;
class Statement;

class OfxBankInfo {
public:
    using Logic = OfxBankInfoLogic;

    // A new user bank: a new key, institutionId -1, ofxAppId "QWIN", ofxAppVersion "2200".
    OfxBankInfo();

    std::string primaryKey;
    std::int32_t institutionId = -1;
    std::string bankName, fiId, fiOrg, fiUrl, fiBrokerId;
    std::string ofxUser, ofxPassword, ofxAppId, ofxAppVersion;

    // The bank of an account's Direct Connect fields (the password from the keychain); none for
    // no account or an empty bank name.
    static std::shared_ptr<OfxBankInfo>
    ofxBankInfoFromCashFlow(const std::shared_ptr<Balance>& account);
    // The one demo bank of the process, its address the current setting.
    static std::shared_ptr<OfxBankInfo> demoBankInfo();
    // The setting "ofxDemoBankLocation", by default the sample statement file's address.
    static std::string demoBankLocation();
    bool isDemoBankInfo() const;
    bool isPreset() const { return institutionId >= 0; }

    // One bank kept in the user defaults under "BankInfo" (nothing calls these).
    static std::shared_ptr<OfxBankInfo> testOfxBankInfo();
    static void setTestOfxBankInfo(const OfxBankInfo& bank);
};

class OfxBankInfoLogic : public BaseLogic {
public:
    using Banks = std::vector<std::shared_ptr<OfxBankInfo>>;
    using BaseLogic::BaseLogic;

    void reloadFromDataBase(OfxBankInfo& bank, const Statement& statement) const;
    std::shared_ptr<OfxBankInfo> getObjectWithStatement(const Statement& statement) const;
    // Makes the address https (design note 2).
    static void checkPrefix(OfxBankInfo& bank);
    bool addObject(OfxBankInfo& bank);
    bool editObject(OfxBankInfo& bank);
    bool deleteObject(const OfxBankInfo& bank);
    bool reloadObject(OfxBankInfo& bank);

    Banks getUserBankInfoArray();
    Banks getPresetBankInfoArray();
    // The demo bank and the presets, by name.
    Banks getBankInfoArray();
    // The user banks, then getBankInfoArray.
    Banks getDisplayArray();
    bool isExistBankInfoWithBankName(const std::string& name);
    bool deleteAllPresetAndUnUsedBank();
    // Merges the preset list (design note 3) from the resource "bankinfos.sql", or from the file
    // at `presetListPath`; true when it ran to its end.
    bool updateDatabase(const std::optional<std::string>& presetListPath = std::nullopt);

private:
    // The directory's records are not BaseObjects, so its writes cannot override the base's
    // virtual ones: they stand beside them under the same names. The base's forms are named here
    // only so that the typed ones do not hide them (a call through a BaseLogic pointer reaches the
    // base's, as always); kept private, a record of another kind cannot be written through this
    // logic. banksWhere is const so that its reads pick the const typed getObjectWithStatement.
    using BaseLogic::addObject;
    using BaseLogic::deleteObject;
    using BaseLogic::editObject;
    using BaseLogic::getObjectWithStatement;
    using BaseLogic::reloadObject;

    Banks banksWhere(const std::string& sql) const;
};

} // namespace ledrix
