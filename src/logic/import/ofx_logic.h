// OfxLogic: reads the stored statement entries of a profile (table `ofx`) as the identity map's
// Ofx records. The statement import adds its writes here when it is built.
//
//   auto entries = provider->getLogicForType<Ofx>();
//   auto entry = entries->ofx(key);                 // mapped record, else the row, else none
#pragma once

#include "store/base_logic.h"
#include "store/ofx.h"

#include <memory>
#include <string>

namespace ledrix {

class OfxLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;

    std::shared_ptr<Ofx> ofx(const std::string& primaryKey) {
        return std::dynamic_pointer_cast<Ofx>(getObject(primaryKey));
    }
    // The mapped entry of the key, else its row read and mapped, else none.
    Record getObject(const std::string& primaryKey) override;
    // An entry made from a row of "SELECT * FROM `ofx`" (the mapped one when its key is loaded).
    Record getObjectWithStatement(const Statement& statement) override;
};

} // namespace ledrix
