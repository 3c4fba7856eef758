// OfxFileFactsReader: how the import file list reaches the reading of a statement file's facts
// (period, bank account id, the account of the books its entries are in). The reading belongs to
// the bank download, whose OFX client kit reads the file, and the bank download builds on this
// library; so the bank download registers its reader here at start-up, and
// OfxTransactionLoader::isImportedTransactionsInFile and getShortDopInfoAboutOFXFile call it.
// With nothing registered they leave the entry as it is.
//
//   OfxFileFactsReader::registerReader(std::make_shared<OfxStatementFileFacts>());  // start-up
//   OfxTransactionLoader::getShortDopInfoAboutOFXFile(entry);                       // the list
#pragma once

#include <memory>
#include <vector>

namespace ledrix {

class Balance;
class OfxFile;

class OfxFileFactsReader {
public:
    virtual ~OfxFileFactsReader() = default;

    // See OfxTransactionLoader::isImportedTransactionsInFile; `accounts` may be null.
    virtual bool
    isImportedTransactionsInFile(OfxFile& file,
                                 const std::vector<std::shared_ptr<Balance>>* accounts) = 0;

    // The reader in use, none until one is registered; registering none removes it.
    static void registerReader(std::shared_ptr<OfxFileFactsReader> reader);
    static std::shared_ptr<OfxFileFactsReader> registeredReader();
};

} // namespace ledrix
