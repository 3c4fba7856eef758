// FormAlerts: the alerts through which the logic behind an editing form tells the user why a save
// was refused or did not happen. The two shapes are those of the interface toolkit's alert
// classes (Messager's error alert and the plain custom alert with one OK button); the toolkit
// registers its own at start-up. Until it does, both shapes show their text through the store
// host's error alert, so a refusal is never silent.
//
//   formAlerts()->showErrorAlertWihMessage(localizedString("ClassTypeErrorMessage"));
//   formAlerts()->showAlertWithMessage(localizedString("ParentCategoryUseError"));
//
// Both are called on the main thread only; work on other queues hands its alert to the main
// queue first.
#pragma once

#include <memory>
#include <string>

namespace ledrix {

class FormAlerts {
public:
    virtual ~FormAlerts() = default;
    // Messager's error alert: the text as the title, an empty message, one "OkButtonTitle" button.
    virtual void showErrorAlertWihMessage(const std::string& message);
    // An alert without title: the text as the message, one "OkButtonTitle" button.
    virtual void showAlertWithMessage(const std::string& message);
};

void setFormAlerts(std::shared_ptr<FormAlerts> alerts);
// The registered alerts (never null).
std::shared_ptr<FormAlerts> formAlerts();

} // namespace ledrix
