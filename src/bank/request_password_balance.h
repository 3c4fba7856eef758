// RequesPasswordBalance: asks the user, one account at a time, for the Direct Connect password of
// each account that is to be downloaded but has none stored; each password goes into the
// keychain (Balance::setOfxPassword, nowhere else) and starts that account's download at once.
//
//   auto request = std::make_shared<RequesPasswordBalance>();
//   request->setItemArray(accountsWithoutPassword);
//   request->request();       // keeps itself alive until its list is done
//
// The accounts are asked for from the end of the list to its start. Cancel skips an account; OK
// with an empty field asks again for the same account.
#pragma once

#include "store/balance.h"

#include "platform/uikit/alert_view.h"

#include <functional>
#include <memory>
#include <vector>

namespace ledrix {

class RequesPasswordBalance : public platform::AlertViewDelegate,
                              public std::enable_shared_from_this<RequesPasswordBalance> {
public:
    using Download = std::function<void(const std::shared_ptr<Balance>&)>;

    // Downloads through the open profile's account logic.
    RequesPasswordBalance();
    // Downloads through `download` (tests).
    explicit RequesPasswordBalance(Download download);

    void setItemArray(std::vector<std::shared_ptr<Balance>> accounts) {
        itemArray_ = std::move(accounts);
    }
    const std::vector<std::shared_ptr<Balance>>& itemArray() const { return itemArray_; }
    const std::shared_ptr<Balance>& currentItem() const { return currentItem_; }
    // The alert on screen, while one is.
    const std::shared_ptr<platform::AlertView>& alert() const { return alert_; }

    void request();
    void requestPassword();
    void doneRequest();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

private:
    Download download_;
    std::vector<std::shared_ptr<Balance>> itemArray_;
    std::shared_ptr<Balance> currentItem_;
    std::shared_ptr<platform::AlertView> alert_;
    std::shared_ptr<RequesPasswordBalance> keepAlive_;
};

} // namespace ledrix
