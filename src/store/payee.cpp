/*
 * Archives a payee's two texts after the base record's keys; writing and reading must use the same
 * key names to match.
 */
#include "store/payee.h"

namespace ledrix {

void Payee::encodeWithCoder(platform::Coder& coder) const {
    BaseGuideObject::encodeWithCoder(coder);
    coder.encodeObject(email_, "email");
    coder.encodeObject(description_, "description");
}

void Payee::initWithCoder(platform::Coder& coder) {
    BaseGuideObject::initWithCoder(coder);
    email_ = coder.decodeStringForKey("email");
    description_ = coder.decodeStringForKey("description");
}

} // namespace ledrix
