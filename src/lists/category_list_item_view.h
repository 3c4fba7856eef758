// CategoryListItemView: one icon cell of the category grids, 80 × 100 points: the category's
// icon in a rounded square (the "empty" picture when it has none), its name below in bold cream
// (grey and the icon half transparent for a deleted category), and a highlight tile while a
// finger is down on it. Every touch on it is passed to its delegate with the cell, so the grid
// can tell a tap from a hold and track the finger over its menu.
//
//   auto cell = std::make_shared<CategoryListItemView>(platform::Rect{0, 0, 80, 100}, food);
//   cell->setDelegate(grid);
#pragma once

#include "platform/uikit/control.h"
#include "platform/uikit/touch.h"

#include <memory>

namespace ledrix {

class Categories;
class CategoryListItemView;

class CategoryListItemViewDelegate {
public:
    virtual ~CategoryListItemViewDelegate() = default;
    virtual void categoryListItemViewTouchBegan(CategoryListItemView& /*view*/,
                                                const std::shared_ptr<platform::Touch>& /*touch*/) {
    }
    virtual void categoryListItemViewTouchMoved(CategoryListItemView& /*view*/,
                                                const std::shared_ptr<platform::Touch>& /*touch*/) {
    }
    virtual void categoryListItemViewTouchEnded(CategoryListItemView& /*view*/,
                                                const std::shared_ptr<platform::Touch>& /*touch*/) {
    }
    virtual void
    categoryListItemViewTouchCancelled(CategoryListItemView& /*view*/,
                                       const std::shared_ptr<platform::Touch>& /*touch*/) {}
};

class CategoryListItemView : public platform::Control {
public:
    CategoryListItemView(const platform::Rect& frame, std::shared_ptr<Categories> category);

    std::shared_ptr<CategoryListItemViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CategoryListItemViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<Categories>& item() const { return item_; }
    void setItem(std::shared_ptr<Categories> item);

    void setHighlighted(bool highlighted) override;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "CategoryListItemView"; }
    void describe(platform::ViewDescription& description) const override;

private:
    std::weak_ptr<CategoryListItemViewDelegate> delegate_;
    std::shared_ptr<Categories> item_;
};

} // namespace ledrix
