#include "store/reference_archive_classes.h"

#include "store/class_type.h"
#include "store/currency.h"
#include "store/payee.h"
#include "store/transaction_type.h"

namespace ledrix {

void registerReferenceArchiveClasses() {
    const std::vector<std::string> guide = {"BaseGuideObject", "BaseSyncObject", "BaseObject"};
    platform::registerArchiveClass<Currency>("Currency", {"BaseObject"});
    platform::registerArchiveClass<ClassType>("ClassType", guide);
    platform::registerArchiveClass<Payee>("Payee", guide);
    platform::registerArchiveClass<TransactionType>("TransactionType", guide);
}

const platform::ArchiveClassAllowList& referenceArchiveClassAllowList() {
    static const platform::ArchiveClassAllowList allowed = {"Currency", "ClassType", "Payee",
                                                            "TransactionType"};
    return allowed;
}

} // namespace ledrix
