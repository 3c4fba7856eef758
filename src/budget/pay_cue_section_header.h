// The coloured header of a bills group: green for paid (0), blue for due soon (1), red for
// overdue (2), with a title that carries the group's count and net total ("Paid (2): $70.00").
#pragma once

#include "platform/uikit/view.h"

#include <memory>
#include <string>

namespace platform {
class ImageView;
class Label;
} // namespace platform

namespace ledrix {

class PayCueSectionHeader : public platform::View {
public:
    explicit PayCueSectionHeader(const platform::Rect& frame);

    void setTitle(const std::string& title);
    std::string title() const;
    // Section types other than 0, 1 and 2 leave the pictures as they are.
    void setSectionType(int sectionType);
    int shownSectionType() const { return shownSectionType_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }

    void layoutSubviews() override;
    std::string className() const override { return "PayCueSectionHeader"; }
    void describe(platform::ViewDescription& description) const override;

private:
    std::shared_ptr<platform::ImageView> background_;
    std::shared_ptr<platform::ImageView> fon_;
    std::shared_ptr<platform::Label> titleLabel_;
    int shownSectionType_ = 0;
};

} // namespace ledrix
