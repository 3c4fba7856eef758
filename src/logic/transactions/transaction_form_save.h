// The transaction form's save: what the Save button of the transaction form (and of the screen
// that edits an opening balance or adjustment) hands to the transaction logic, and the state of
// one save while it runs.
//
//   TransactionFormValues values;                       // the choices as the form shows them
//   values.transactionType = expense;
//   values.cashFlow = wallet;
//   values.sum = 12.5;
//   ...
//   if (transactions->saveTransaction(working, old, values, isEditing))
//       closeForm();                                    // the save goes on in the background
//
// The check runs on the main thread and answers at once; a refusal has shown its alert and
// changed nothing. The save itself runs on the store's serial form-save queue, so two saves of
// one store never overlap. Its writes (the edited or added row, a retired old row, the moved end
// of a series) commit together or not at all; when they fail, every object the save changed in
// memory is put back, the accounts keep their old sums, the form's new and removed attachments
// are left as they were, and the database-error alert is shown on the main queue.
#pragma once

#include "store/base_model_object.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class AttachmentSession;
class Balance;
class Categories;
class ClassType;
class Payee;
class Periodicity;
class Transaction;
class TransactionType;

// The values of the form, as separate choices (the transaction object itself is only written
// once the save knows which object it saves).
struct TransactionFormValues {
    std::shared_ptr<TransactionType> transactionType;
    std::shared_ptr<Categories> category;
    std::shared_ptr<Balance> cashFlow;
    std::shared_ptr<Balance> secondCashFlow;
    std::shared_ptr<Balance> assets;
    std::shared_ptr<Balance> liabilities;
    std::int32_t transactionClassType = 0;
    double sum = 0;
    double secondSum = 0;
    double interest = 0;
    double principal = 0;
    double extraPayment = 0;
    std::optional<platform::Date> date;
    // The repeat settings; their values are copied into the saved transaction's own rule.
    std::shared_ptr<Periodicity> periodicity;
    std::shared_ptr<Payee> payee;
    std::string description;
    std::shared_ptr<ClassType> classType;
    bool isBalanceChange = false;
    bool isCleared = false;
    std::string checkNumber;
    // Attachments: stored ones the user removed, and new ones made in the form's session folder.
    std::vector<std::shared_ptr<Attachment>> deleteArray;
    BaseModelObject::ImageList imageArray;
    BaseModelObject::SoundList soundArray;
    std::shared_ptr<AttachmentSession> attachmentSession;
};

// One running save: the working reference (the object being saved, which the save may point at
// the stored instance, the series' plan or a new transaction), the old reference (the stored
// state when editing) and what must be put back when its writes are rolled back.
struct TransactionFormSave {
    std::shared_ptr<Transaction> transaction;
    std::shared_ptr<Transaction> oldItem;
    bool isEditing = false;
    bool sendICloud = true;
    // Set by a step whose write failed; the save then stops and rolls back.
    bool writeFailed = false;
    // Series whose end the save moved before the edited occurrence (filed again once committed).
    std::vector<std::shared_ptr<Transaction>> endedSeries;

    // Registers how to undo an in-memory change should the save's writes be rolled back.
    void onRollback(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
    // Runs the registered undos, last first, once.
    void rollBack();

private:
    std::vector<std::function<void()>> undo_;
};

} // namespace ledrix
