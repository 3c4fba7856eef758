// Payee: the other party of a transaction, with an e-mail address and a description shown under
// its name. A synchronised reference record; its rows and the search behind the payee field are
// PayeeLogic's.
#pragma once

#include "store/base_object.h"

#include <optional>
#include <string>

namespace ledrix {

class PayeeLogic;

class Payee : public BaseGuideObject {
public:
    using Logic = PayeeLogic;
    // Both texts empty.
    Payee() : email_(""), description_("") {}
    explicit Payee(std::string primaryKey)
        : BaseGuideObject(std::move(primaryKey)), email_(""), description_("") {}
    std::string className() const override { return "Payee"; }

    // None only for a payee decoded from an archive without the key.
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> email) { email_ = std::move(email); }
    const std::optional<std::string>& description() const { return description_; }
    void setDescription(std::optional<std::string> text) { description_ = std::move(text); }

    // The base keys, then "email" and "description".
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    std::optional<std::string> email_;
    std::optional<std::string> description_;
};

} // namespace ledrix
