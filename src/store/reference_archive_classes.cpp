/*
 * Fills the unarchiver's class registry with the record classes and supplies the list of names an
 * archive may build. Registration ties each name to its ancestor names and, for accounts and
 * transactions, to a factory of its own; periodicity and attachments register themselves through
 * their own functions. The allow list is kept apart from the registrations, so a class added to
 * one has to be added to the other by hand.
 */
#include "store/reference_archive_classes.h"

#include "store/attachment.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/ofx.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

namespace ledrix {

void registerReferenceArchiveClasses() {
    // The ancestor names from the nearest to the root, shared by the five classes that have this
    // same chain.
    const std::vector<std::string> guide = {"BaseGuideObject", "BaseSyncObject", "BaseObject"};
    platform::registerArchiveClass<Currency>("Currency", {"BaseObject"});
    platform::registerArchiveClass<ClassType>("ClassType", guide);
    platform::registerArchiveClass<Payee>("Payee", guide);
    platform::registerArchiveClass<TransactionType>("TransactionType", guide);
    platform::registerArchiveClass<Categories>("Categories", guide);
    // A received account does not start as a new one: its unarchived fields start at 0 and off.
    platform::registerArchiveClass("Balance", guide,
                                   [] { return std::make_shared<Balance>(std::string()); });
    platform::registerArchiveClass<PlanItem>("PlanItem", {"BaseSyncObject", "BaseObject"});
    // A received transaction does not start as a new one: no defaults from the settings.
    platform::registerArchiveClass(
        "Transaction", {"BaseModelObject", "BaseGuideObject", "BaseSyncObject", "BaseObject"},
        [] { return std::make_shared<Transaction>(std::string()); });
    platform::registerArchiveClass<Ofx>("Ofx", {"BaseSyncObject", "BaseObject"});
    Periodicity::registerArchiveClass();
    registerAttachmentArchiveClasses();
}

const platform::ArchiveClassAllowList& referenceArchiveClassAllowList() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const platform::ArchiveClassAllowList allowed = {
        "Currency",    "ClassType",  "Payee",           "TransactionType",
        "Categories",  "Balance",    "PlanItem",        "Periodicity",
        "Transaction", "Attachment", "ImageAttachment", "AudioAttachment", "Ofx"};
    return allowed;
}

} // namespace ledrix
