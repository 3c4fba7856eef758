/*
 * Draws and lays out one table row: background, selection highlight, labels, image, accessory and
 * the controls for editing, deleting and reordering. The setters store state, then swap subviews
 * through shared update methods and ask for layout; layoutSubviews later turns that state into
 * frames. The subviews for the accessory, selection and editing are made when first needed and
 * taken out of the hierarchy when the state no longer calls for them. Touches and button taps are
 * not acted on here but passed to the table, which must be checked for null first. The cell has to
 * be owned by a shared_ptr, because its button actions hold weak references to it.
 */
#include "platform/uikit/table_view_cell.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/control.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <cmath>

namespace platform {

namespace {

// Shared by the checkmark and the detail label of the Value1 style, so a change here shows in
// both.
const Color kBlueGrey = Color::rgba(0.22, 0.33, 0.53);
const Color kValue2Blue = Color::rgba(0.32, 0.40, 0.57);

using Position = TableViewCell::GroupPosition;

// A rectangle with its top corners, bottom corners, both or neither rounded.
void addRoundedRect(GraphicsContext& context, const Rect& r, double radius, bool roundTop,
                    bool roundBottom) {
    // A square corner is a corner of radius 0, whose arc is then skipped. With minX and minY at
    // 0.5 and a radius of 8, a rounded path starts at (0.5, 8.5) and its first arc ends at (8.5,
    // 0.5); a square one starts right at (0.5, 0.5).
    const double top = roundTop ? radius : 0, bottom = roundBottom ? radius : 0;
    context.beginPath();
    context.moveToPoint(r.minX(), r.minY() + top);
    if (top > 0)
        context.addArcToPoint(r.minX(), r.minY(), r.minX() + top, r.minY(), top);
    context.addLineToPoint(r.maxX() - top, r.minY());
    if (top > 0)
        context.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.minY() + top, top);
    context.addLineToPoint(r.maxX(), r.maxY() - bottom);
    if (bottom > 0)
        context.addArcToPoint(r.maxX(), r.maxY(), r.maxX() - bottom, r.maxY(), bottom);
    context.addLineToPoint(r.minX() + bottom, r.maxY());
    if (bottom > 0)
        context.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.maxY() - bottom, bottom);
    context.closePath();
}

// The built-in backgrounds: a plain fill, or a grouped block with its outer corners rounded.
class CellBackgroundView : public View {
public:
    // Style, position and gradient are fixed for the life of the view. The cell replaces the whole
    // view when one of them changes.
    CellBackgroundView(bool grouped, Position position, std::optional<Gradient> selection)
        : grouped_(grouped), position_(position), selection_(std::move(selection)) {
        setBackgroundColor(Color::clearColor());
        setOpaque(false);
        // The gradient and the rounded outline depend on the bounds, so a new size needs a new
        // drawing rather than a stretched old one.
        setContentMode(ContentMode::Redraw);
    }
    void drawRect(GraphicsContext& context, const Rect& rect) override {
        const Rect b = bounds();
        if (!grouped_) {
            if (!selection_) {
                context.setFillColor(Color::whiteColor());
                context.fillRect(rect);
                return;
            }
            // The gradient spans the full height of the bounds, not the dirty rect, so a partial
            // redraw matches what is already on screen.
            context.drawLinearGradient(*selection_, {0, 0}, {0, b.height()});
            return;
        }
        const bool top = position_ == Position::Single || position_ == Position::Top;
        const bool bottom = position_ == Position::Single || position_ == Position::Bottom;
        const Rect shape = b.insetBy(0.5, 0.5);
        context.saveGState();
        addRoundedRect(context, shape, 8, top, bottom);
        context.clip();
        if (selection_)
            context.drawLinearGradient(*selection_, {0, 0}, {0, b.height()});
        else {
            context.setFillColor(Color::whiteColor());
            context.fillRect(b);
        }
        // The clip must be gone before the outline is stroked. It follows the same edge and would
        // cut away the outer half of the line.
        context.restoreGState();
        context.setStrokeColor(Color::white(0.67));
        context.setLineWidth(1);
        addRoundedRect(context, shape, 8, top, bottom);
        context.strokePath();
    }
    std::string className() const override { return "TableViewCellBackground"; }

private:
    bool grouped_;
    Position position_;
    std::optional<Gradient> selection_;
};

// The chevron of the disclosure indicator and the checkmark.
class AccessoryGlyphView : public View {
public:
    // The glyph ignores touches, so a tap on it counts as a tap on the row. The sizes match those
    // of accessorySizeFor, which the cell applies again after creating the view.
    explicit AccessoryGlyphView(TableViewCellAccessoryType kind) : kind_(kind) {
        setBackgroundColor(Color::clearColor());
        setOpaque(false);
        setUserInteractionEnabled(false);
        setFrame(kind == TableViewCellAccessoryType::Checkmark ? Rect{0, 0, 14, 14}
                                                               : Rect{0, 0, 10, 14});
    }
    void drawRect(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        // The round caps reach 1.5 beyond the end points, which is why the points below stay 2
        // away from the edges.
        context.setLineWidth(3);
        context.setLineCap(LineCap::Round);
        context.setLineJoin(LineJoin::Round);
        context.beginPath();
        if (kind_ == TableViewCellAccessoryType::Checkmark) {
            context.setStrokeColor(kBlueGrey);
            // In the 14 by 14 frame the stroke runs from (2, 7) down to (5.6, 12) and up to (12,
            // 2).
            context.moveToPoint(2, b.midY());
            context.addLineToPoint(b.width() * 0.4, b.height() - 2);
            context.addLineToPoint(b.width() - 2, 2);
        } else {
            context.setStrokeColor(Color::white(0.5));
            // In the 10 by 14 frame the stroke runs from (2, 2) to the tip at (8, 7) and back to
            // (2, 12).
            context.moveToPoint(2, 2);
            context.addLineToPoint(b.width() - 2, b.midY());
            context.addLineToPoint(2, b.height() - 2);
        }
        context.strokePath();
    }
    std::string className() const override {
        return kind_ == TableViewCellAccessoryType::Checkmark ? "Checkmark" : "DisclosureIndicator";
    }

private:
    TableViewCellAccessoryType kind_;
};

// The round delete (minus) or insert (plus) control at the left of an editing row.
class EditingControl : public Control {
public:
    explicit EditingControl(TableViewCellEditingStyle style) : style_(style) {
        setBackgroundColor(Color::clearColor());
        setOpaque(false);
    }
    void setStyle(TableViewCellEditingStyle style) {
        style_ = style;
        setNeedsDisplay();
    }
    // Turns the minus bar of a delete control upright while the delete button is showing. An
    // insert control looks the same either way.
    void setConfirming(bool confirming) {
        confirming_ = confirming;
        setNeedsDisplay();
    }
    void drawRect(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        // The circle keeps its 22 by 22 size and is centred, however large the control's touch
        // area is.
        const Rect circle{b.midX() - 11, b.midY() - 11, 22, 22};
        const bool insert = style_ == TableViewCellEditingStyle::Insert;
        context.setFillColor(insert ? Color::rgba(0.2, 0.7, 0.25) : Color::rgba(0.85, 0.1, 0.1));
        context.fillEllipseInRect(circle);
        context.setStrokeColor(Color::whiteColor());
        context.setLineWidth(2);
        // The ring is 2 wide, so an inset of 1 puts its outer edge exactly on the edge of the
        // filled circle.
        context.strokeEllipseInRect(circle.insetBy(1, 1));
        context.setFillColor(Color::whiteColor());
        // Exactly one bar is drawn here: upright for a delete control being confirmed, otherwise
        // level. Both are 12 by 4 and centred, since 5 + 12 + 5 makes 22.
        if (confirming_ && !insert)
            context.fillRect({circle.midX() - 2, circle.minY() + 5, 4, 12});
        else
            context.fillRect({circle.minX() + 5, circle.midY() - 2, 12, 4});
        // The upright bar on top of the level one makes the plus.
        if (insert)
            context.fillRect({circle.midX() - 2, circle.minY() + 5, 4, 12});
    }
    std::string className() const override {
        return style_ == TableViewCellEditingStyle::Insert ? "InsertControl" : "DeleteControl";
    }

private:
    TableViewCellEditingStyle style_;
    bool confirming_ = false;
};

// Three grey bars; touches on it drag its row to a new place.
class ReorderControl : public View {
public:
    explicit ReorderControl(TableViewCell& cell) : cell_(&cell) {
        setBackgroundColor(Color::clearColor());
        setOpaque(false);
    }
    void drawRect(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        context.setFillColor(Color::white(0.6));
        // The bars are 2 high and 5 apart: their tops lie at 6 above, 1 above and 4 below the
        // middle, which centres the group.
        for (int i = -1; i <= 1; ++i)
            context.fillRect({b.midX() - 9, b.midY() + i * 5 - 1, 18, 2});
    }
    // Starts a drag of the cell's row. Locations are passed in the table's coordinates, not the
    // control's, in this handler and in touchesMoved. The touch set must not be empty.
    void touchesBegan(const TouchSet& touches, const Event&) override {
        if (auto table = cell_->table())
            table->reorderBegan(*cell_, touches.front()->locationInView(table.get()));
    }
    void touchesMoved(const TouchSet& touches, const Event&) override {
        if (auto table = cell_->table())
            table->reorderMoved(touches.front()->locationInView(table.get()));
    }
    void touchesEnded(const TouchSet&, const Event&) override {
        // Ending the drag may make the table drop the cell, and this control with it, so the
        // control keeps itself alive until the handler returns. That does not keep the cell alive,
        // so cell_ must not be used after the call.
        auto keep = sharedFromThis();
        if (auto table = cell_->table())
            table->reorderEnded(false);
    }
    void touchesCancelled(const TouchSet&, const Event&) override {
        auto keep = sharedFromThis();
        // The flag tells the table that the drag was cancelled; touchesEnded passes false instead.
        if (auto table = cell_->table())
            table->reorderEnded(true);
    }
    std::string className() const override { return "ReorderControl"; }

private:
    TableViewCell* cell_; // the cell owns this control
};

// The clear background lets the row's background and selection show through. The white highlighted
// colour takes effect when updateSelectionLook marks the label as highlighted.
std::shared_ptr<Label> makeLabel(const Font& font, const Color& color, TextAlignment alignment) {
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setHighlightedTextColor(Color::whiteColor());
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Color::clearColor());
    label->setOpaque(false);
    return label;
}

// Gives the frame size of a built-in accessory. Its width also decides how much room contentFrame
// leaves for the text.
Size accessorySizeFor(TableViewCellAccessoryType type) {
    switch (type) {
    case TableViewCellAccessoryType::DisclosureIndicator:
        return {10, 14};
    case TableViewCellAccessoryType::Checkmark:
        return {14, 14};
    case TableViewCellAccessoryType::DetailDisclosureButton:
        return {29, 31};
    case TableViewCellAccessoryType::None:
        break;
    }
    return {0, 0};
}

} // namespace

// Builds the parts that each cell has. textLabel_ and imageView_ exist in each style, while
// detailTextLabel_ stays null in the Default style, so code shared by the styles must check it.
// Controls with actions are not made here, because weak_from_this yields nothing until a
// shared_ptr owns the cell.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, kDefaultRowHeight}), style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setOpaque(false);
    addSubview(contentView_);

    imageView_ = std::make_shared<ImageView>();
    imageView_->setBackgroundColor(Color::clearColor());
    contentView_->addSubview(imageView_);
    switch (style_) {
    case TableViewCellStyle::Default:
        textLabel_ =
            makeLabel(Font::boldSystemFontOfSize(20), Color::blackColor(), TextAlignment::Left);
        break;
    case TableViewCellStyle::Value1:
        textLabel_ =
            makeLabel(Font::boldSystemFontOfSize(17), Color::blackColor(), TextAlignment::Left);
        detailTextLabel_ = makeLabel(Font::systemFontOfSize(17), kBlueGrey, TextAlignment::Right);
        break;
    case TableViewCellStyle::Value2:
        textLabel_ = makeLabel(Font::boldSystemFontOfSize(12), kValue2Blue, TextAlignment::Right);
        detailTextLabel_ =
            makeLabel(Font::boldSystemFontOfSize(15), Color::blackColor(), TextAlignment::Left);
        break;
    case TableViewCellStyle::Subtitle:
        textLabel_ =
            makeLabel(Font::boldSystemFontOfSize(18), Color::blackColor(), TextAlignment::Left);
        detailTextLabel_ =
            makeLabel(Font::systemFontOfSize(14), Color::white(0.5), TextAlignment::Left);
        break;
    }
    contentView_->addSubview(textLabel_);
    if (detailTextLabel_)
        contentView_->addSubview(detailTextLabel_);

    separator_ = std::make_shared<View>();
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
    backgroundView_ = defaultBackground(false);
    // Index 0 puts the background behind the content view and the separator, which were added
    // before it.
    insertSubviewAtIndex(backgroundView_, 0);
}

TableViewCell::~TableViewCell() = default;

// Clears the passing state of the previous row without animation. The confirmation flag has to be
// reset before updateEditingControls, which reads it to take the delete button away. Text, image
// and editing mode are left as they are.
void TableViewCell::prepareForReuse() {
    setHighlighted(false, false);
    setSelected(false, false);
    showingDeleteConfirmation_ = false;
    updateEditingControls();
    setAlpha(1);
}

// Creates a background for the current table style and position without adding it to the cell. For
// a selected one, the Gray style gives a grey gradient and the other styles the blue one;
// updateSelectionLook does not ask for one when the style is None.
std::shared_ptr<View> TableViewCell::defaultBackground(bool selected) const {
    std::optional<Gradient> selection;
    if (selected)
        selection =
            selectionStyle_ == TableViewCellSelectionStyle::Gray
                ? Gradient::twoColor(Color::white(0.73), Color::white(0.55))
                : Gradient::twoColor(Color::rgba(0.02, 0.55, 0.96), Color::rgba(0.01, 0.37, 0.90));
    auto view = std::make_shared<CellBackgroundView>(tableStyle_ == TableViewStyle::Grouped,
                                                     position_, std::move(selection));
    view->setUserInteractionEnabled(false);
    return view;
}

// Puts the caller's view in place of the background. Clearing ownBackground_ stops setTableLook
// from replacing it with a built-in one. Null is allowed and leaves the row without a background.
void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    ownBackground_ = false;
    backgroundView_ = std::move(view);
    if (backgroundView_)
        insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

// Replaces the selection background; clearing ownSelectedBackground_ stops the cell from making
// its own. With null, a selected row still highlights its labels but shows no selection
// background.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    ownSelectedBackground_ = false;
    selectedBackgroundView_ = std::move(view);
    // Puts the new view in at once if the row is lit now; otherwise it only becomes transparent
    // and joins the hierarchy at the next selection.
    updateSelectionLook(false);
    setNeedsLayout();
}

void TableViewCell::setTable(const std::shared_ptr<TableView>& table) {
    table_ = table;
}

void TableViewCell::setTableLook(TableViewStyle style, TableViewCellSeparatorStyle separatorStyle,
                                 const Color& separatorColor, GroupPosition position) {
    // The built-in backgrounds take these two values when constructed, so a change means building
    // new ones. This happens, for example, when a row goes from Single to Top because another one
    // follows it. Separator style and colour need no new background.
    const bool changed = style != tableStyle_ || position != position_;
    tableStyle_ = style;
    separatorStyle_ = separatorStyle;
    position_ = position;
    separator_->setBackgroundColor(separatorColor);
    if (changed) {
        if (ownBackground_) {
            backgroundView_->removeFromSuperview();
            backgroundView_ = defaultBackground(false);
            insertSubviewAtIndex(backgroundView_, 0);
        }
        if (ownSelectedBackground_ && selectedBackgroundView_) {
            selectedBackgroundView_->removeFromSuperview();
            // Dropping the view is enough: updateSelectionLook makes a new one right away if the
            // row is lit, or later when it first becomes lit.
            selectedBackgroundView_.reset();
            updateSelectionLook(false);
        }
    }
    setNeedsLayout();
}

// --- Accessory ---------------------------------------------------------------------------------

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    accessoryType_ = type;
    updateBuiltInAccessory();
}

// The old view must leave the hierarchy before it is overwritten, since updateBuiltInAccessory
// sees only the new one. A view given here wins over the accessory type, which is kept and applies
// again once the view is set to null.
void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_)
        accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    updateBuiltInAccessory();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type) {
    editingAccessoryType_ = type;
    updateBuiltInAccessory();
}

void TableViewCell::setEditingAccessoryView(std::shared_ptr<View> view) {
    if (editingAccessoryView_)
        editingAccessoryView_->removeFromSuperview();
    editingAccessoryView_ = std::move(view);
    updateBuiltInAccessory();
}

// Picks what stands at the right end of the row: nothing while a deletion is being confirmed, else
// the caller's view for the current mode, else the built-in one. builtInAccessory_ matches the
// mode only after updateBuiltInAccessory has run, so that call must follow a change of editing_.
std::shared_ptr<View> TableViewCell::currentAccessory() const {
    if (showingDeleteConfirmation_)
        return nullptr;
    const auto& view = editing_ ? editingAccessoryView_ : accessoryView_;
    return view ? view : builtInAccessory_;
}

// Brings the accessory into line with the mode, the types and the given views. Call it after
// changing one of these or the confirmation flag.
void TableViewCell::updateBuiltInAccessory() {
    // Only the accessory of the current state is a subview.
    for (const auto* view : {&accessoryView_, &editingAccessoryView_})
        if (*view)
            (*view)->removeFromSuperview();
    const auto& given = editing_ ? editingAccessoryView_ : accessoryView_;
    // A view from the caller counts as kind None, which discards the built-in accessory below.
    const auto kind = given ? TableViewCellAccessoryType::None
                            : (editing_ ? editingAccessoryType_ : accessoryType_);
    // The built-in view is kept while its kind stays the same. With a DisclosureIndicator normally
    // and None in editing, entering editing drops the chevron and leaving it builds a new one.
    if (kind != builtInKind_) {
        if (builtInAccessory_)
            builtInAccessory_->removeFromSuperview();
        builtInAccessory_.reset();
        builtInKind_ = kind;
        if (kind == TableViewCellAccessoryType::DetailDisclosureButton) {
            auto button = Button::buttonWithType(ButtonType::DetailDisclosure);
            // The cell owns the button and the button owns this action, so a strong reference to
            // the cell would form a cycle and neither would be freed. If the cell is gone, lock
            // gives null and the tap does nothing.
            button->addAction(
                [weak = weak_from_this()](Control&) {
                    auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
                    if (auto table = self ? self->table() : nullptr)
                        table->cellAccessoryTapped(*self);
                },
                ControlEventTouchUpInside);
            builtInAccessory_ = button;
        } else if (kind != TableViewCellAccessoryType::None) {
            builtInAccessory_ = std::make_shared<AccessoryGlyphView>(kind);
        }
        if (builtInAccessory_) {
            const Size size = accessorySizeFor(kind);
            builtInAccessory_->setFrame({0, 0, size.width, size.height});
        }
    }
    // During a delete confirmation currentAccessory gives null although a built-in view may exist.
    // That view is then taken off the row but kept, so it can be added again afterwards.
    if (auto accessory = currentAccessory())
        addSubview(accessory);
    else if (builtInAccessory_)
        builtInAccessory_->removeFromSuperview();
    setNeedsLayout();
}

// --- Selection and editing -------------------------------------------------------------------

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    // The gradient's colour is fixed when the view is made, so a built-in selection background is
    // thrown away and made anew in the new style when needed. A view set by the caller stays.
    if (ownSelectedBackground_ && selectedBackgroundView_) {
        selectedBackgroundView_->removeFromSuperview();
        selectedBackgroundView_.reset();
    }
    updateSelectionLook(false);
}

void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    updateSelectionLook(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    updateSelectionLook(animated);
}

// Applies selected_, highlighted_ and the selection style to the background, labels and image. The
// row is lit if either flag is set, so ending a highlight leaves a selected row lit. The style
// None prevents it in both cases.
void TableViewCell::updateSelectionLook(bool animated) {
    const bool lit =
        (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (lit && !selectedBackgroundView_ && ownSelectedBackground_)
        selectedBackgroundView_ = defaultBackground(true);
    if (selectedBackgroundView_) {
        // The selection goes directly above the normal background and so stays behind the content.
        // It needs a frame here because it may be shown before the next layout. When the row is no
        // longer lit, the view stays in place with alpha 0.
        if (lit && selectedBackgroundView_->superviewPointer() != this) {
            if (backgroundView_ && backgroundView_->superviewPointer() == this)
                insertSubviewAbove(selectedBackgroundView_, backgroundView_.get());
            else
                insertSubviewAtIndex(selectedBackgroundView_, 0);
            selectedBackgroundView_->setFrame(rowArea());
        }
        if (animated) {
            // The fade starts from a fixed alpha, 0 when lighting up and 1 when going out. The
            // block holds its own reference to the view, so replacing the selection background in
            // the meantime does no harm.
            selectedBackgroundView_->setAlpha(lit ? 0 : 1);
            auto view = selectedBackgroundView_;
            animateWithDuration(0.3, [view, lit] { view->setAlpha(lit ? 1 : 0); });
        } else {
            selectedBackgroundView_->setAlpha(lit ? 1 : 0);
        }
    }
    textLabel_->setHighlighted(lit);
    if (detailTextLabel_)
        detailTextLabel_->setHighlighted(lit);
    imageView_->setHighlighted(lit);
}

// Enters or leaves editing mode; a call that changes nothing returns early, without layout or
// animation. Leaving also ends a delete confirmation, and that flag must be cleared before the two
// update calls, which both depend on it.
void TableViewCell::setEditing(bool editing, bool animated) {
    if (editing_ == editing)
        return;
    editing_ = editing;
    if (!editing)
        showingDeleteConfirmation_ = false;
    updateEditingControls();
    updateBuiltInAccessory();
    if (animated) {
        // The content slides to its new place.
        const Rect from = contentView_->frame();
        // Layout runs at once to find the final content frame. The content is then put back and
        // slides from the old frame to the new one, while the other subviews take their new places
        // without animation.
        layoutSubviews();
        const Rect to = contentView_->frame();
        contentView_->setFrame(from);
        auto content = contentView_;
        animateWithDuration(0.3, [content, to] { content->setFrame(to); });
    }
}

void TableViewCell::setShowsReorderControl(bool shows) {
    showsReorderControl_ = shows;
    updateEditingControls();
}

void TableViewCell::setShouldIndentWhileEditing(bool indent) {
    shouldIndentWhileEditing_ = indent;
    // Only the left edge of the content depends on this flag, so no control has to be added or
    // removed.
    setNeedsLayout();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style) {
    editingStyle_ = style;
    updateEditingControls();
}

// Shows or hides the delete button at the right end. The button depends on this flag alone and so
// appears outside editing mode too. It is made at the first request and then reused with a new
// title; when hiding, the title is ignored.
void TableViewCell::setShowingDeleteConfirmation(bool showing, const std::string& title) {
    showingDeleteConfirmation_ = showing;
    if (showing) {
        if (!deleteButton_) {
            deleteButton_ = Button::buttonWithType(ButtonType::Custom);
            deleteButton_->setBackgroundColor(Color::rgba(0.80, 0.08, 0.08));
            deleteButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
            deleteButton_->titleLabel()->setFont(Font::boldSystemFontOfSize(13));
            deleteButton_->addAction(
                [weak = weak_from_this()](Control&) {
                    auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
                    if (auto table = self ? self->table() : nullptr)
                        table->cellDeleteConfirmed(*self);
                },
                ControlEventTouchUpInside);
        }
        deleteButton_->setTitle(title, ControlStateNormal);
    }
    // Both updates read the flag set above: the first swaps the reorder control for the delete
    // button, the second takes the accessory off or puts it back.
    updateEditingControls();
    updateBuiltInAccessory();
}

// Adds or removes the editing control, the reorder control and the delete button to match the
// current flags. Each control is made once and kept after removal, so returning to editing reuses
// it. Repeated calls with the same state are fine.
void TableViewCell::updateEditingControls() {
    const bool control = editing_ && editingStyle_ != TableViewCellEditingStyle::None;
    if (control) {
        if (!editingControl_) {
            editingControl_ = std::make_shared<EditingControl>(editingStyle_);
            editingControl_->addAction(
                [weak = weak_from_this()](Control&) {
                    auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
                    if (auto table = self ? self->table() : nullptr)
                        table->cellEditingControlTapped(*self);
                },
                ControlEventTouchUpInside);
        }
        // The cast holds because editingControl_ is only ever assigned an EditingControl, just
        // above. Style and confirmation are passed on at each call, since a reused control may
        // still show older values.
        auto* drawn = static_cast<EditingControl*>(editingControl_.get());
        drawn->setStyle(editingStyle_);
        drawn->setConfirming(showingDeleteConfirmation_);
        if (editingControl_->superviewPointer() != this)
            addSubview(editingControl_);
    } else if (editingControl_) {
        editingControl_->removeFromSuperview();
    }
    // The reorder control gives way during a confirmation because the delete button takes the same
    // end of the row.
    if (editing_ && showsReorderControl_ && !showingDeleteConfirmation_) {
        if (!reorderControl_)
            reorderControl_ = std::make_shared<ReorderControl>(*this);
        if (reorderControl_->superviewPointer() != this)
            addSubview(reorderControl_);
    } else if (reorderControl_) {
        reorderControl_->removeFromSuperview();
    }
    if (deleteButton_) {
        if (showingDeleteConfirmation_)
            addSubview(deleteButton_);
        else
            deleteButton_->removeFromSuperview();
    }
    setNeedsLayout();
}

// --- Geometry ----------------------------------------------------------------------------------

Rect TableViewCell::rowArea() const {
    const Rect b = bounds();
    if (tableStyle_ == TableViewStyle::Grouped)
        return {kGroupedInset, 0, b.width() - 2 * kGroupedInset, b.height()};
    return {0, 0, b.width(), b.height()};
}

// The accessory's width plus one margin to its right, or 0 without an accessory. A chevron takes
// 10 + kAccessoryMargin.
double TableViewCell::accessoryAreaWidth() const {
    auto accessory = currentAccessory();
    return accessory ? accessory->frame().width() + kAccessoryMargin : 0;
}

// Finds the space left for the content view once the controls on both sides have theirs. The
// widths taken off here must agree with the places layoutSubviews gives those controls, or the
// content will run under them.
Rect TableViewCell::contentFrame() const {
    Rect area = rowArea();
    double left = area.minX(), right = area.maxX();
    if (editing_ && editingStyle_ != TableViewCellEditingStyle::None && shouldIndentWhileEditing_)
        left += kEditingControlWidth;
    // The delete button has a margin on each side. Reorder control and accessory take no room
    // here, as neither is shown during a confirmation.
    if (showingDeleteConfirmation_)
        right -= kDeleteConfirmationSize.width + 2 * kAccessoryMargin;
    else {
        if (editing_ && showsReorderControl_)
            right -= kReorderControlWidth;
        right -= accessoryAreaWidth();
    }
    // In a narrow row the controls may need more than there is; the width then becomes 0 instead
    // of negative.
    return {left, 0, std::max(0.0, right - left), area.height()};
}

// Places the subviews from the state flags, working inwards from the right edge of the row area.
// The content view comes after the controls, and the labels last, because they are measured
// against the content view's new bounds.
void TableViewCell::layoutSubviews() {
    const Rect b = bounds();
    const Rect area = rowArea();
    if (backgroundView_)
        backgroundView_->setFrame(area);
    if (selectedBackgroundView_)
        selectedBackgroundView_->setFrame(area);
    const bool plainSeparator = tableStyle_ == TableViewStyle::Plain &&
                                separatorStyle_ != TableViewCellSeparatorStyle::None;
    separator_->setHidden(!plainSeparator);
    // The line is 1 high, lies on the bottom edge and spans the full bounds. It shows only in
    // plain tables; grouped backgrounds draw their own outline.
    separator_->setFrame({0, b.height() - 1, b.width(), 1});
    bringSubviewToFront(separator_.get());

    double right = area.maxX();
    if (editingControl_ && editingControl_->superviewPointer() == this)
        editingControl_->setFrame({area.minX(), 0, kEditingControlWidth, area.height()});
    if (showingDeleteConfirmation_ && deleteButton_) {
        const Size size = kDeleteConfirmationSize;
        deleteButton_->setFrame({right - kAccessoryMargin - size.width,
                                 std::round((area.height() - size.height) / 2), size.width,
                                 size.height});
    }
    if (reorderControl_ && reorderControl_->superviewPointer() == this) {
        reorderControl_->setFrame(
            {right - kReorderControlWidth, 0, kReorderControlWidth, area.height()});
        // Moves the edge inwards so that the accessory lands to the left of the reorder control.
        right -= kReorderControlWidth;
    }
    if (auto accessory = currentAccessory()) {
        const Rect f = accessory->frame();
        // The accessory keeps its own size and is only moved. Rounding puts it on a whole
        // coordinate: in a row 44 high, one 31 high gets (44 - 31) / 2 = 6.5, rounded to 7.
        accessory->setFrame({right - kAccessoryMargin - f.width(),
                             std::round((area.height() - f.height()) / 2), f.width(), f.height()});
    }
    contentView_->setFrame(contentFrame());
    layoutLabels();
}

// Places the image and labels in the content view's coordinates. detailTextLabel_ is used without
// a check in the three styles for which the constructor creates it.
void TableViewCell::layoutLabels() {
    const Rect c = contentView_->bounds();
    const double width = c.width(), height = c.height();
    double margin = 10;
    if (auto image = imageView_->image(); image && style_ != TableViewCellStyle::Value2) {
        const Size size = image->size();
        imageView_->setHidden(false);
        imageView_->setFrame({10, std::round((height - size.height) / 2), size.width, size.height});
        // The text starts 10 after the image. In a content width of 300, an image 30 wide gives a
        // margin of 50 and a text width of 240; without an image these are 10 and 280.
        margin = 10 + size.width + 10;
    } else {
        imageView_->setHidden(true);
        imageView_->setFrame({});
    }
    const double textWidth = std::max(0.0, width - margin - 10);
    switch (style_) {
    case TableViewCellStyle::Default:
        textLabel_->setFrame({margin, 0, textWidth, height});
        break;
    case TableViewCellStyle::Value1:
        // Both labels share one frame; the title is aligned left and the detail right, which puts
        // them at opposite ends.
        textLabel_->setFrame({margin, 0, textWidth, height});
        detailTextLabel_->setFrame({margin, 0, textWidth, height});
        break;
    case TableViewCellStyle::Value2:
        // Fixed columns: the title covers 10 to 77 and the detail starts at 83. Taking 93 off the
        // width leaves 10 free at the right, so a width of 300 gives a detail of 207 that ends at
        // 290. The image is not shown in this style.
        textLabel_->setFrame({10, 0, 67, height});
        detailTextLabel_->setFrame({83, 0, std::max(0.0, width - 93), height});
        break;
    case TableViewCellStyle::Subtitle: {
        // The two lines, 22 and 18 high, are centred as one block of 40. In a row 44 high, top is
        // 2, the title covers 2 to 24 and the detail 24 to 42.
        const double top = std::round((height - 40) / 2);
        textLabel_->setFrame({margin, top, textWidth, 22});
        detailTextLabel_->setFrame({margin, top + 22, textWidth, 18});
        break;
    }
    }
}

// --- Touches and dump -------------------------------------------------------------------------

void TableViewCell::touchesBegan(const TouchSet&, const Event&) {
    if (auto table = this->table())
        table->cellHighlightRequested(*this, true);
}

void TableViewCell::touchesEnded(const TouchSet&, const Event&) {
    // The delegate may reload the table and drop this cell while it hears the tap.
    auto keep = sharedFromThis();
    if (auto table = this->table()) {
        // The highlight request ends before the tap is reported, so the tap handling is the last
        // thing to act on the row's look.
        table->cellHighlightRequested(*this, false);
        table->cellTapped(*this);
    }
}

// Takes the highlight back but reports no tap.
void TableViewCell::touchesCancelled(const TouchSet&, const Event&) {
    if (auto table = this->table())
        table->cellHighlightRequested(*this, false);
}

// Adds the cell's states to the base description; several can appear together, such as selected
// and editing.
void TableViewCell::describe(ViewDescription& description) const {
    View::describe(description);
    if (selected_)
        description.states.push_back("selected");
    if (editing_)
        description.states.push_back("editing");
    if (showingDeleteConfirmation_)
        description.states.push_back("confirming delete");
}

} // namespace platform
