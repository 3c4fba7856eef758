/*
 * Works through a list of accounts with one password alert at a time. request() takes an account
 * off the list, requestPassword() shows its alert, and the click handler leads back to request()
 * until the empty list ends in doneRequest(). The alert gets just a weak reference to this object,
 * so keepAlive_ holds it between clicks.
 */
#include "bank/request_password_balance.h"

#include "ui/custom_alert_view.h"

#include "logic/accounts/balance_logic.h"
#include "store/base_provider.h"
#include "store/open_data_store.h"
#include "store/text_lookup.h"

#include <algorithm>

namespace ledrix {

RequesPasswordBalance::RequesPasswordBalance()
    : RequesPasswordBalance([](const std::shared_ptr<Balance>& account) {
          // With no open store or provider the download is skipped, but the password entered has
          // already been stored.
          auto store = openDataStore();
          auto provider = store ? store->dataProvider() : nullptr;
          if (provider)
              provider->getLogicForType<Balance>()->downloadOfxTransactionsForItem(account);
      }) {}

RequesPasswordBalance::RequesPasswordBalance(Download download) : download_(std::move(download)) {}

void RequesPasswordBalance::request() {
    if (itemArray_.empty()) {
        doneRequest();
        return;
    }
    keepAlive_ = shared_from_this();
    currentItem_ = itemArray_.back();
    // Erases every entry equal to this pointer, so an account listed twice is asked for once.
    std::erase(itemArray_, currentItem_);
    requestPassword();
}

void RequesPasswordBalance::requestPassword() {
    // A null entry in the list ends up here and is skipped by moving on to the next one.
    if (!currentItem_) {
        request();
        return;
    }
    hideWaitWindowForAlert();
    alert_ = std::make_shared<UICustomAlertView>(
        localizedString("CashFlowCellName") + ": " + currentItem_->name(),
        localizedString("DirectConnectPasswordRequest"), weak_from_this(),
        localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("OkButtonTitle")});
    alert_->setAlertViewStyle(platform::AlertViewStyle::SecureTextInput);
    alert_->setAccessibilityLabel(localizedString("PasswordCellTitle"));
    alert_->show();
}

void RequesPasswordBalance::doneRequest() {
    alert_.reset();
    currentItem_.reset();
    keepAlive_.reset(); // the last reference may go here
}

void RequesPasswordBalance::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) {
    // request() may reach doneRequest() and drop keepAlive_, so this local reference keeps the
    // object alive until the handler returns.
    const std::shared_ptr<RequesPasswordBalance> self = shared_from_this();
    if (index == alert.cancelButtonIndex()) {
        request();
        return;
    }
    const std::string password = alert.textFieldText();
    if (password.empty()) {
        requestPassword();
        return;
    }
    if (currentItem_) {
        currentItem_->setOfxPassword(password);
        if (download_)
            download_(currentItem_);
    }
    request();
}

} // namespace ledrix
