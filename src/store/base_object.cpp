/*
 * Gives stored records their key, their key-only copy and comparison, and their keyed-archive
 * form. Encoding and decoding run as a chain: each class calls its base first, then handles its
 * own fields, so the primary key is read and checked before a name or icon is touched. A refused
 * key throws and ends the whole decode.
 */
#include "store/base_object.h"

#include "store/record_keys.h"

#include "platform/foundation/uuid.h"

#include <cmath>

namespace ledrix {

BaseObject::BaseObject() : primaryKey_(generateNewPrimaryKey()) {}

BaseObject::BaseObject(std::string primaryKey) : primaryKey_(std::move(primaryKey)) {}

std::string BaseObject::generateNewPrimaryKey() {
    return platform::newTimeOrderedUuidString();
}

std::shared_ptr<BaseObject> BaseObject::copy() const {
    std::shared_ptr<BaseObject> made;
    // The lookup uses the virtual class name, so a call through a base pointer still makes the
    // derived class. A missing factory, or one whose product is not a BaseObject, leads to the
    // fallback below.
    if (platform::ArchiveFactory factory = platform::archiveClassFactory(archiveClassName())) {
        made = std::dynamic_pointer_cast<BaseObject>(factory());
    }
    if (!made) {
        made = std::make_shared<BaseObject>();
    }
    // Replaces the key the new object got when it was made, so isEqual holds between copy and
    // source.
    made->setPrimaryKey(primaryKey_);
    return made;
}

bool BaseObject::isEqual(const BaseObject* first, const BaseObject* second) {
    if (first == nullptr || second == nullptr) {
        return first == second;
    }
    return first->primaryKey() == second->primaryKey();
}

void BaseObject::encodeWithCoder(platform::Coder& coder) const {
    coder.encodeObject(primaryKey_, "primaryKey");
}

void BaseObject::initWithCoder(platform::Coder& coder) {
    std::optional<std::string> key = coder.decodeStringForKey("primaryKey");
    if (!key || !isAcceptableRecordKey(*key)) {
        throw platform::ArchiveError("cannot decode " + className() +
                                     ": its primary key is missing, empty, longer than 512 "
                                     "characters or holds control characters");
    }
    // Assigned only after the check, so a refused archive leaves the old key in place.
    primaryKey_ = std::move(*key);
}

double BaseObject::decodeFiniteDouble(platform::Coder& coder, std::string_view key) {
    double value = coder.decodeDoubleForKey(key);
    // A single NaN would turn every total it is added to into NaN.
    if (!std::isfinite(value)) {
        throw platform::ArchiveError("cannot decode '" + std::string(key) +
                                     "': the number is not finite");
    }
    return value;
}

void BaseSyncObject::encodeWithCoder(platform::Coder& coder) const {
    BaseObject::encodeWithCoder(coder);
    coder.encodeObject(name(), "name");
}

void BaseSyncObject::initWithCoder(platform::Coder& coder) {
    BaseObject::initWithCoder(coder);
    setName(coder.decodeStringForKey("name").value_or(""));
}

void BaseGuideObject::encodeWithCoder(platform::Coder& coder) const {
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(imageName(), "imageName");
    coder.encodeBool(isDeleted_, "isDeleted");
}

void BaseGuideObject::initWithCoder(platform::Coder& coder) {
    BaseSyncObject::initWithCoder(coder);
    // Must come before the picture is read: setImageName drops the held data, so the reverse order
    // would lose the received picture.
    setImageName(coder.decodeStringForKey("imageName").value_or(""));
    isDeleted_ = coder.decodeBoolForKey("isDeleted");
    if (auto data = coder.decodeDataForKey("image"))
        icon_.toChange().data = std::move(data);
    else if (icon_.isMade())
        icon_.toChange().data.reset();
}

void BaseGuideObject::setImageName(std::string imageName) {
    // Clearing an icon that was never given allocates nothing; once one is made, an empty name
    // does overwrite the old one.
    if (imageName.empty() && !icon_.isMade())
        return;
    Icon& icon = icon_.toChange();
    icon.name = std::move(imageName);
    icon.data.reset();
}

} // namespace ledrix
