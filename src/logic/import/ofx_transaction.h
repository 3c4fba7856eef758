// OfxTransaction: one row of a statement being imported: the transaction it will become and the
// statement entry it came from. Import matching hands stored transactions back in this form
// (earlier imports, possible duplicates), so the import screen treats both alike.
//
//   auto row = std::make_shared<OfxTransaction>();  // empty transaction and entry, sum 0
//   row->transaction = found;
//
// The statement import adds its working state (candidates, the chosen duplicate) when it is
// built.
#pragma once

#include "store/currency.h"
#include "store/ofx.h"
#include "store/transaction.h"

#include <memory>

namespace ledrix {

struct OfxTransaction {
    std::shared_ptr<Transaction> transaction = Transaction::initClear();
    std::shared_ptr<Ofx> ofx = std::make_shared<Ofx>();
    double sum = 0;
    bool isImported = false;
    bool isSelected = false;
    bool isIncome = false;
    bool isRepeated = false;
    std::shared_ptr<Currency> currency;
};

} // namespace ledrix
