// The three bases of every stored record. BaseObject gives a record its identity (a primary key
// made at creation), BaseSyncObject adds the display name of the records whose changes are
// synchronised, and BaseGuideObject adds the icon name and the soft-delete flag of the reference
// records that lists and pickers show (accounts, categories, classes, payees, types).
//
//   auto payee = std::make_shared<Payee>();          // a fresh upper-case UUID key
//   BaseObject::isEqual(payee.get(), loaded.get());   // same primary key?
//
// Records compare by identity everywhere (lists, sets); the store's identity map keeps one object
// per key so that identity and key agree. Records carry no locks: they are shared between the
// main thread and the store's queues through the identity map.
#pragma once

#include "platform/foundation/keyed_archive.h"
#include "store/fields_made_on_first_change.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class BaseObject : public platform::Codable {
public:
    // A new record with a new primary key.
    BaseObject();
    // A record of an existing row or archive: the key is given, none is made.
    explicit BaseObject(std::string primaryKey);
    virtual ~BaseObject() = default;

    // A fresh key: 36 characters, upper-case hexadecimal groups of 8-4-4-4-12 joined by dashes.
    static std::string generateNewPrimaryKey();
    // True when both are null or both have equal primary keys.
    static bool isEqual(const BaseObject* first, const BaseObject* second);

    // The model class's name: what keyed archives record and the journal maps to a table.
    virtual std::string className() const { return "BaseObject"; }
    std::string archiveClassName() const override { return className(); }

    // Keyed archive: "primaryKey". Decoding refuses a missing, empty, over-long or control-laden
    // key (the archive came from outside), and a value of the wrong type.
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    const std::string& primaryKey() const { return primaryKey_; }
    // The record takes the given text with its room and lets its own old text's room go (a move
    // of a short text would copy it into the old room): an empty key frees the key's memory.
    void setPrimaryKey(std::string primaryKey) { primaryKey_.swap(primaryKey); }

    // A new record of this record's class (made as a new record of that class) that carries
    // this record's key; no other field is copied here. A class that copies more calls this
    // first and fills its own fields in. Classes are made through their archive registration;
    // an unregistered class gives a BaseObject.
    std::shared_ptr<BaseObject> copy() const;

protected:
    BaseObject(const BaseObject&) = default;
    BaseObject& operator=(const BaseObject&) = default;

    // A number of a received archive: an ArchiveError for NaN or an infinity.
    static double decodeFiniteDouble(platform::Coder& coder, std::string_view key);

private:
    std::string primaryKey_;
};

class BaseSyncObject : public BaseObject {
public:
    BaseSyncObject() = default;
    explicit BaseSyncObject(std::string primaryKey) : BaseObject(std::move(primaryKey)) {}
    std::string className() const override { return "BaseSyncObject"; }
    // Adds "name".
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    // Held only once given: most records of the synchronised kinds (transactions, statement
    // entries) never have a name, and one without holds a pointer instead of the text.
    const std::string& name() const { return name_.get(); }
    void setName(std::string name) {
        if (!name.empty() || name_.isMade())
            name_.toChange() = std::move(name);
    }

protected:
    BaseSyncObject(const BaseSyncObject&) = default;
    BaseSyncObject& operator=(const BaseSyncObject&) = default;

private:
    FieldsMadeOnFirstChange<std::string> name_;
};

class BaseGuideObject : public BaseSyncObject {
public:
    BaseGuideObject() = default;
    explicit BaseGuideObject(std::string primaryKey) : BaseSyncObject(std::move(primaryKey)) {}
    std::string className() const override { return "BaseGuideObject"; }
    // Adds "imageName" and "isDeleted"; reads the icon's PNG data from "image" when present
    // (it is never written).
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    const std::string& imageName() const { return icon_.get().name; }
    // A new icon name drops the picture received with an archive.
    void setImageName(std::string imageName);
    // The icon's PNG data received with an archive, shown before the name is resolved.
    const std::optional<platform::PropertyListData>& imageData() const { return icon_.get().data; }
    bool isDeleted() const { return isDeleted_; }
    void setIsDeleted(bool deleted) { isDeleted_ = deleted; }

protected:
    BaseGuideObject(const BaseGuideObject&) = default;
    BaseGuideObject& operator=(const BaseGuideObject&) = default;

private:
    // The icon, held only once given: the records of the lists and pickers have one, the
    // transactions (the same base) never do.
    struct Icon {
        std::string name;
        std::optional<platform::PropertyListData> data;
    };
    FieldsMadeOnFirstChange<Icon> icon_;
    bool isDeleted_ = false;
};

} // namespace ledrix
