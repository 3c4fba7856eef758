/*
 * Links the file list to a statement reader supplied at run time. One process-wide slot, guarded
 * by a mutex, holds the reader; the loader's methods fetch it anew for each call, so registration
 * must come before the first file is examined. Date parsing stands apart and needs no reader.
 */
#include "exchange/import/ofx_file_facts.h"

#include "exchange/import/ofx_file.h"
#include "exchange/import/ofx_statement_reader.h"
#include "exchange/import/ofx_transaction_loader.h"
#include "platform/foundation/date_formatter.h"

#include <mutex>

namespace ledrix {
namespace {

std::mutex& factsReaderMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<OfxFileFactsReader>& factsReaderSlot() {
    static std::shared_ptr<OfxFileFactsReader> reader;
    return reader;
}

} // namespace

void OfxFileFactsReader::registerReader(std::shared_ptr<OfxFileFactsReader> reader) {
    const std::lock_guard lock(factsReaderMutex());
    factsReaderSlot() = std::move(reader);
}

// Returns a copy of the pointer, so the reader outlives a replacement made while a caller uses it,
// and the lock is not held during the reading.
std::shared_ptr<OfxFileFactsReader> OfxFileFactsReader::registeredReader() {
    const std::lock_guard lock(factsReaderMutex());
    return factsReaderSlot();
}

std::optional<platform::Date>
OfxTransactionLoader::dateFromString(std::string_view text,
                                     const platform::DateFormatter& formatter) {
    if (text.empty())
        return std::nullopt;
    // The caller's format wins; the statement's own date form is only the fallback.
    if (std::optional<platform::Date> date = formatter.dateFromString(text))
        return date;
    return ofxStatementDate(text);
}

bool OfxTransactionLoader::isImportedTransactionsInFile(
    OfxFile& file, const std::vector<std::shared_ptr<Balance>>* accounts) {
    const std::shared_ptr<OfxFileFactsReader> reader = OfxFileFactsReader::registeredReader();
    return reader && reader->isImportedTransactionsInFile(file, accounts);
}

void OfxTransactionLoader::getShortDopInfoAboutOFXFile(OfxFile& file) {
    (void)isImportedTransactionsInFile(file, nullptr);
}

} // namespace ledrix
