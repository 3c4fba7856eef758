/*
 * Shows the records of a logic object in a table, with a loading indicator on top and cells that
 * draw their own background, line and accessory buttons. Setting a logic subscribes the table to
 * it, shows the indicator and starts a load; the loaded rows replace the table's array, and hiding
 * the indicator reloads the table from it. Cells are then given their accessory, record, delegate
 * and group position, and choose the grouped or plain look when they are laid out. The indicator
 * view also holds the load settings and the load queue, so the table creates it on first need.
 */
#include "ui/base_table_view.h"

#include "ui/ui_configuration.h"
#include "ui/wait_view.h"

#include "store/base_object.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/image.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace ledrix {

// Climbs from the view to the cell around it. The table of each cell found is compared, so a cell
// of another table nested inside a row is passed over and the climb goes on to the row's own cell.
std::optional<platform::IndexPath> indexPathForView(const platform::TableView& table,
                                                    const platform::View& view) {
    for (const platform::View* v = &view; v; v = v->superviewPointer()) {
        if (const auto* cell = dynamic_cast<const platform::TableViewCell*>(v)) {
            if (cell->table().get() == &table)
                return table.indexPathForCell(*cell);
        }
        if (v == &table)
            break;
    }
    // Reached when no cell of this table encloses the view. A view outside the table has no path;
    // one inside it is matched by the row under its middle.
    if (!view.isDescendantOfView(&table))
        return std::nullopt;
    const platform::Rect bounds = view.bounds();
    const platform::Point center = view.convertPointToView({bounds.midX(), bounds.midY()}, &table);
    return table.indexPathForRowAtPoint(center);
}

// Picks the image by the row's place in its section: of three rows, row 0 gets Top, row 1 Middle
// and row 2 Bottom, while a single row gets One. A row past the end counts as the bottom one, and
// a count of 0 with row 0 gives One.
std::string groupedBackgroundImageName(int row, int rowsInSection, bool highlighted) {
    std::string name;
    if (row == 0)
        name = rowsInSection <= 1 ? "cellBackOne" : "cellBackTop";
    else if (row >= rowsInSection - 1)
        name = "cellBackBottom";
    else
        name = "cellBackMiddle";
    return name + (highlighted ? "Highlighted" : "") + ".png";
}

// --- LoadIndicatorView
// ------------------------------------------------------------------------------

LoadIndicatorView::LoadIndicatorView(const platform::Rect& frame) : platform::View(frame) {
    loadActivityIndicator_ = std::make_shared<platform::ActivityIndicatorView>(
        platform::ActivityIndicatorViewStyle::WhiteLarge);
    loadActivityIndicator_->setHidden(true);
    addSubview(loadActivityIndicator_);
    loadLabel_ = std::make_shared<platform::Label>();
    loadLabel_->setTextColor(UIConfiguration::systemWhiteColor());
    loadLabel_->setTextAlignment(platform::TextAlignment::Center);
    loadLabel_->setBackgroundColor(platform::Color::clearColor());
    loadLabel_->setFont(platform::Font::boldSystemFontOfSize(13));
    loadLabel_->setText(ledrix::textForWaitViewType(kWaitViewTypeLoadTransactions));
    loadLabel_->setHidden(true);
    addSubview(loadLabel_);
    // The table stretches this view over its whole visible area, so it must let touches through to
    // the rows beneath.
    setUserInteractionEnabled(false);
    layoutIndicator();
}

void LoadIndicatorView::setLoadIndicatorColor(const platform::Color& color) {
    // Both parts have to change together, because loadIndicatorColor answers from the label alone.
    loadActivityIndicator_->setColor(color);
    loadLabel_->setTextColor(color);
}

platform::Color LoadIndicatorView::loadIndicatorColor() const {
    return loadLabel_->textColor();
}

// A date also raises loadLastPeriod_, while an empty one leaves that flag as it was.
// showLoadIndicator clears the flag again, so a date set before it keeps its value but loses the
// flag.
void LoadIndicatorView::setLastLoadPeriodBeginDate(std::optional<platform::Date> date) {
    lastLoadPeriodBeginDate_ = date;
    if (date)
        loadLastPeriod_ = true;
}

void LoadIndicatorView::setAligment(int aligment) {
    aligment_ = aligment;
    // 0 is left, 1 is centre and any other value is right; layoutIndicator places the spinner by
    // the same rule.
    loadLabel_->setTextAlignment(aligment == 0   ? platform::TextAlignment::Left
                                 : aligment == 1 ? platform::TextAlignment::Center
                                                 : platform::TextAlignment::Right);
    layoutIndicator();
}

void LoadIndicatorView::setShowText(bool show) {
    if (show == showText_)
        return;
    // Just the layout changes now. The label appears or disappears with the next
    // showLoadIndicator.
    showText_ = show;
    layoutIndicator();
}

bool LoadIndicatorView::show() const {
    // Answers from the label, so with the text turned off this is false even while the spinner
    // turns.
    return !loadLabel_->isHidden();
}

std::string LoadIndicatorView::textForWaitViewType(int kind) {
    // The qualifier picks the free function; without it the method would call itself.
    return ledrix::textForWaitViewType(kind);
}

void LoadIndicatorView::showLoadIndicator() {
    // The text is taken from the type at this moment, so a type set while the indicator is visible
    // appears with the next call.
    loadLabel_->setText(textForWaitViewType(indicatorType_));
    loadActivityIndicator_->setHidden(false);
    loadLabel_->setHidden(!showText_);
    loadActivityIndicator_->startAnimating();
    loadLastPeriod_ = false;
}

void LoadIndicatorView::hideLoadIndicator() {
    loadActivityIndicator_->stopAnimating();
    loadActivityIndicator_->setHidden(true);
    loadLabel_->setHidden(true);
}

void LoadIndicatorView::layoutSubviews() {
    layoutIndicator();
}

// Places the spinner by alignment and, with text, puts the label right under it. A spinner 36 high
// in bounds 200 high gets y = 100 - 36 - 5 = 59 and the label y = 95; without text the spinner
// gets y = 100 - 18 - 2 = 80.
void LoadIndicatorView::layoutIndicator() {
    const platform::Rect b = bounds();
    const platform::Size size = loadActivityIndicator_->frame().size;
    double x = 0;
    if (aligment_ == 1)
        x = std::round(b.midX() - size.width / 2);
    else if (aligment_ == 0)
        x = b.minX();
    else
        x = b.maxX() - size.width;
    if (showText_) {
        const double y = std::round(b.midY() - size.height - 5);
        loadActivityIndicator_->setFrame({x, y, size.width, size.height});
        loadLabel_->setFrame(
            {std::round(b.minX()), std::round(y + size.height), std::round(b.size.width), 20});
        return;
    }
    const double y = std::round(b.midY() - size.height / 2 - 2);
    loadActivityIndicator_->setFrame({x, y, size.width, size.height});
    // In a low view the large spinner would start above the top: 30 high with a spinner of 36
    // gives 15 - 18 - 2 = -5. It is changed to the small style and laid out again with its new
    // size. The style test ends the recursion after one repeat, and the small style then stays.
    if (y < 0 && loadActivityIndicator_->activityIndicatorViewStyle() ==
                     platform::ActivityIndicatorViewStyle::WhiteLarge) {
        loadActivityIndicator_->setActivityIndicatorViewStyle(
            platform::ActivityIndicatorViewStyle::White);
        layoutIndicator();
    }
}

std::shared_ptr<platform::Queue> LoadIndicatorView::q_loadData() {
    // Made on first use and kept, so callers share one serial queue and their work runs one after
    // another.
    if (!loadQueue_)
        loadQueue_ = platform::Queue::makeSerial("com.zembraworks.ledrix");
    return loadQueue_;
}

// --- UIBaseTableViewCell
// -----------------------------------------------------------------------------

UIBaseTableViewCell::UIBaseTableViewCell(std::string reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    // Here the line lies in the content view, in the other constructor in the background view.
    // layoutPlain handles both cases.
    setUp(true);
}

UIBaseTableViewCell::UIBaseTableViewCell(platform::TableViewCellStyle style,
                                         std::string reuseIdentifier)
    : platform::TableViewCell(style, std::move(reuseIdentifier)) {
    setUp(false);
    if (style == platform::TableViewCellStyle::Value1 && detailTextLabel()) {
        detailTextLabel()->setTextColor(UIConfiguration::systemBlackColor());
        detailTextLabel()->setFont(UIConfiguration::systemFont());
    }
}

void UIBaseTableViewCell::setUp(bool lineInContentView) {
    const platform::Rect b = bounds();
    // Both backgrounds start without an image; layoutGrouped supplies them once the row's place in
    // its group is known.
    auto background = std::make_shared<platform::ImageView>(b);
    background->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                                    platform::ViewAutoresizingFlexibleHeight);
    setBackgroundView(background);
    auto selectedBackground = std::make_shared<platform::ImageView>(b);
    selectedBackground->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth |
                                            platform::ViewAutoresizingFlexibleHeight);
    setSelectedBackgroundView(selectedBackground);

    lineImageView_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("linia.png"));
    lineImageView_->setFrame({0, b.size.height - 1, b.size.width, 1});
    // The mask follows the width alone. After a change of height layoutPlain puts the line back on
    // the lower edge.
    lineImageView_->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth);
    (lineInContentView ? contentView() : backgroundView())->addSubview(lineImageView_);

    textLabel()->setFont(UIConfiguration::systemFont());
    initBackAccessory();
}

void UIBaseTableViewCell::initBackAccessory() {
    // This button is made once and kept for the life of the cell, unlike accessoryButton_, which
    // is made anew on each showing. Its action is therefore added a single time.
    backAccessoryButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    // The button lives inside this cell, so the cell outlives every tap on it.
    backAccessoryButton_->addAction([this](platform::Control&) { backAccessoryClick(); },
                                    platform::ControlEventTouchUpInside, this);
}

void UIBaseTableViewCell::setGroupPosition(int row, int rowsInSection) {
    groupRow_ = row;
    groupRows_ = rowsInSection;
    // The images are chosen in the next layout from the two values stored here.
    setNeedsLayout();
}

void UIBaseTableViewCell::setShowLine(bool show) {
    // Plain layout does not touch the alpha, so a line hidden here stays hidden in a plain table.
    lineImageView_->setAlpha(show ? 1 : 0);
}

// The buttons live in the cell's accessory view (the editing accessory view for a cell with an
// editing accessory type), so the platform draws no accessory of its own beside or over them and
// every tap on them reaches this cell.
std::shared_ptr<platform::View> UIBaseTableViewCell::makeAccessoryViews() {
    ownAccessoryView_ = std::make_shared<platform::View>();
    setAccessoryView(ownAccessoryView_);
    // The returned view is the one that takes the buttons. With an editing accessory type that is
    // the editing view, and the normal accessory view stays empty.
    if (editingAccessoryType() == platform::TableViewCellAccessoryType::None)
        return ownAccessoryView_;
    ownEditingAccessoryView_ = std::make_shared<platform::View>();
    setEditingAccessoryView(ownEditingAccessoryView_);
    return ownEditingAccessoryView_;
}

void UIBaseTableViewCell::dropEmptyAccessoryViews() {
    // An empty view left behind would hide the accessory type the cell is given later and keep
    // the content narrowed by its width.
    if (ownAccessoryView_ && ownAccessoryView_->subviews().empty()) {
        // The cell's accessory view is cleared just when it is still the one made here, so a view
        // set by someone else stays. The reference is dropped in either case.
        if (accessoryView() == ownAccessoryView_)
            setAccessoryView(nullptr);
        ownAccessoryView_.reset();
    }
    if (ownEditingAccessoryView_ && ownEditingAccessoryView_->subviews().empty()) {
        if (editingAccessoryView() == ownEditingAccessoryView_)
            setEditingAccessoryView(nullptr);
        ownEditingAccessoryView_.reset();
    }
}

void UIBaseTableViewCell::setAccessoryButtonShow(bool show) {
    accessoryButtonShow_ = show;
    // The buttons have to leave their container first, since dropEmptyAccessoryViews releases only
    // containers without subviews.
    if (!show) {
        if (accessoryButton_)
            accessoryButton_->removeFromSuperview();
        accessoryButton_.reset();
        backAccessoryButton_->removeFromSuperview();
        dropEmptyAccessoryViews();
        setNeedsLayout();
        return;
    }
    const auto container = makeAccessoryViews();
    // Added before the accessory button, so it lies beneath it and catches the taps that miss it.
    container->addSubview(backAccessoryButton_);
    if (accessoryButton_)
        accessoryButton_->removeFromSuperview();
    // A new button on each call means a reused cell never collects a second click action. Its
    // images are set in layoutSubviews, which the setNeedsLayout below brings about.
    accessoryButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
    container->addSubview(accessoryButton_);
    accessoryButton_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
    accessoryButton_->addAction(
        [this](platform::Control& sender) {
            accessoryClick(static_cast<platform::Button&>(sender));
        },
        platform::ControlEventTouchUpInside, this);
    setNeedsLayout();
}

void UIBaseTableViewCell::setShowBackAccessory(bool show) {
    showBackAccessory_ = show;
    if (!show) {
        backAccessoryButton_->removeFromSuperview();
        setNeedsLayout();
        return;
    }
    // A back button that already sits in a container stays there, and just the layout is repeated.
    if (!backAccessoryButton_->superviewPointer()) {
        if (const auto container = accessoryContainer()) {
            // The accessory button keeps its place; the back button goes under it.
            container->insertSubviewAtIndex(backAccessoryButton_, 0);
        } else {
            // Without an accessory button there is no container to join, so both are made and the
            // button goes into the one for the present editing state.
            ownAccessoryView_ = std::make_shared<platform::View>();
            setAccessoryView(ownAccessoryView_);
            ownEditingAccessoryView_ = std::make_shared<platform::View>();
            setEditingAccessoryView(ownEditingAccessoryView_);
            (isEditing() ? ownEditingAccessoryView_ : ownAccessoryView_)
                ->addSubview(backAccessoryButton_);
        }
    }
    setNeedsLayout();
}

// The accessory button's own superview tells which container is in use, normal or editing; without
// the button there is none.
std::shared_ptr<platform::View> UIBaseTableViewCell::accessoryContainer() const {
    return accessoryButton_ ? accessoryButton_->superview() : nullptr;
}

// Decides how much the content is narrowed. For a container made by this cell it is the cell's own
// indent if the accessory button lies in the container now shown, and 0 otherwise. An accessory of
// another kind, or a visible delete confirmation, keeps the platform's width.
double UIBaseTableViewCell::accessoryAreaWidth() const {
    const auto& shown = isEditing() ? editingAccessoryView() : accessoryView();
    const bool own = shown && (shown == ownAccessoryView_ || shown == ownEditingAccessoryView_);
    if (!own || showingDeleteConfirmation())
        return platform::TableViewCell::accessoryAreaWidth();
    return accessoryButton_ && accessoryButton_->superviewPointer() == shown.get()
               ? indentContentForAccessory()
               : 0;
}

void UIBaseTableViewCell::accessoryViewClick() {
    // Acts as a tap on the accessory button, so the delegate gets the same call with the same
    // sender.
    if (accessoryButtonShow_ && accessoryButton_ && delegate())
        accessoryClick(*accessoryButton_);
}

void UIBaseTableViewCell::accessoryClick(platform::Button& sender) {
    auto target = delegate();
    if (!target)
        return;
    // The path is looked up at the moment of the tap, not remembered, so it fits the row's present
    // place. It is empty when the cell belongs to no table.
    std::optional<platform::IndexPath> path;
    if (auto owner = table())
        path = indexPathForView(*owner, *this);
    target->accessoryButtonClick(sender, path);
}

void UIBaseTableViewCell::setSelected(bool selected, bool animated) {
    platform::TableViewCell::setSelected(selected, animated);
    // Follows the base call so that it has the last word: with clear labels the selected
    // background shows through the text.
    textLabel()->setBackgroundColor(platform::Color::clearColor());
    if (detailTextLabel())
        detailTextLabel()->setBackgroundColor(platform::Color::clearColor());
}

void UIBaseTableViewCell::layoutSubviews() {
    // The base layout goes first, because both looks measure from the background and content views
    // it has placed.
    platform::TableViewCell::layoutSubviews();
    if (accessoryButton_) {
        // Set in each layout because setAccessoryButtonShow replaces the button with a new one
        // that has no images.
        accessoryButton_->setImage(platform::Image::imageNamed("buttonChartRight.png"),
                                   platform::ControlStateNormal);
        accessoryButton_->setImage(platform::Image::imageNamed("buttonChartRightH.png"),
                                   platform::ControlStateHighlighted);
    }
    if (tableStyle_ != 0)
        layoutGrouped();
    else
        layoutPlain();
}

void UIBaseTableViewCell::placeAccessoryViews(const platform::Rect& frame) {
    // Both containers get the same frame, so the buttons do not jump when editing starts or ends.
    for (const auto* view : {&ownAccessoryView_, &ownEditingAccessoryView_})
        if (*view)
            (*view)->setFrame(frame);
}

void UIBaseTableViewCell::layoutGrouped() {
    const double height = bounds().size.height;
    const platform::Rect background = backgroundView()->frame();
    if (accessoryButtonShow_ && accessoryButton_) {
        // Measured from the background's right edge. With that edge at 310 the container starts at
        // 266 and the button covers 276 to 306, which leaves 4 points inside the edge.
        const double x = background.maxX() - 44;
        placeAccessoryViews({x, 0, 60, height});
        accessoryButton_->setFrame({10, 0, 30, height});
        backAccessoryButton_->setFrame({0, 0, 60 + 20, height});
    } else {
        backAccessoryButton_->setFrame({});
    }
    // The group images take the place of the separating line here.
    setShowLine(false);
    // A colour given to the cell wins over the standard one for grouped rows.
    textLabel()->setTextColor(colorForText_.value_or(UIConfiguration::systemBraunColor()));

    // The normal name is kept for describe; the highlighted one is worked out again for the
    // selected background.
    backgroundImageName_ = groupedBackgroundImageName(groupRow_, groupRows_, false);
    auto stretched = [](const std::string& imageName) -> std::shared_ptr<platform::Image> {
        auto image = platform::Image::imageNamed(imageName);
        // Fixed caps of 12 keep the corners in shape while the middle stretches to the cell's
        // size. A missing image gives null.
        return image ? image->stretchableImage(12, 12) : nullptr;
    };
    if (auto view = std::dynamic_pointer_cast<platform::ImageView>(backgroundView()))
        view->setImage(stretched(backgroundImageName_));
    if (auto view = std::dynamic_pointer_cast<platform::ImageView>(selectedBackgroundView()))
        view->setImage(stretched(groupedBackgroundImageName(groupRow_, groupRows_, true)));
}

void UIBaseTableViewCell::layoutPlain() {
    const platform::Rect b = bounds();
    textLabel()->setTextColor(type_ != 0 ? platform::Color::blackColor()
                                         : UIConfiguration::systemWhiteColor());
    // With no name left, describe reports no background for a plain cell.
    backgroundImageName_.clear();
    // The line is placed in the coordinates of whichever view holds it. The content view can be
    // narrower than the cell, so its own bounds are used there.
    if (lineImageView_->superviewPointer() == contentView().get())
        lineImageView_->setFrame(
            {0, contentView()->bounds().size.height - 1, contentView()->bounds().size.width, 1});
    else
        lineImageView_->setFrame({0, b.size.height - 1, b.size.width, 1});
    if (accessoryButton_) {
        const double indent = indentContentForAccessory();
        // The container takes the last 50 points of the background: with a right edge at 320 it
        // starts at 270, and the button fills it.
        const double x = backgroundView()->frame().maxX() - 50;
        placeAccessoryViews({x, 0, 50, b.size.height});
        accessoryButton_->setFrame({0, 0, 50, b.size.height});
        backAccessoryButton_->setFrame({0, 0, 50 + indent, b.size.height});
    } else {
        backAccessoryButton_->setFrame({});
    }
}

void UIBaseTableViewCell::describe(platform::ViewDescription& description) const {
    platform::TableViewCell::describe(description);
    if (!backgroundImageName_.empty())
        description.states.push_back("background=" + backgroundImageName_);
}

// --- BaseTableView
// ---------------------------------------------------------------------------------------

BaseTableView::BaseTableView(const platform::Rect& frame, platform::TableViewStyle style)
    : platform::TableView(frame, style), cellClass_([](const std::string& identifier) {
          // By default rows are shown in the base cell and come from the logic's arrayObject. Both
          // are held as functions, so the loading and cell code below does not depend on either
          // choice.
          return std::make_shared<UIBaseTableViewCell>(identifier);
      }),
      selectorInLogic_([](BaseLogic& logic) { return logic.arrayObject(); }) {}

BaseTableView::~BaseTableView() {
    installer_.reset();
    // Takes the plain pointer, since no shared reference to this table can be made any more in its
    // destructor.
    if (logic_)
        logic_->removeTarget(this);
}

// Replaces the source of the rows. Setting the same logic again does not subscribe twice but does
// load again. Null ends the subscription and leaves the rows already loaded in place. The table
// must already be owned by a shared_ptr, so this cannot be called from a constructor.
void BaseTableView::setLogic(std::shared_ptr<BaseLogic> logic) {
    if (logic_ && logic_ != logic)
        logic_->removeTarget(this);
    const bool changed = logic_ != logic;
    logic_ = std::move(logic);
    if (!logic_)
        return;
    if (changed) {
        auto self = std::static_pointer_cast<BaseTableView>(sharedFromThis());
        // From now on the logic calls loadItems itself when it notifies its targets; those loads
        // start without showing the indicator.
        logic_->addTarget(self, &BaseTableView::loadItems);
    }
    showLoadIndicator();
    loadItems();
}

void BaseTableView::loadItems() {
    if (!logic_)
        return;
    // Weak references let a pending load outlive both objects without keeping either alive.
    std::weak_ptr<BaseLogic> weakLogic = logic_;
    std::weak_ptr<BaseTableView> weakSelf =
        std::static_pointer_cast<BaseTableView>(sharedFromThis());
    // Copied, so the loading function needs nothing from the table and a later change of the
    // selector does not affect this request.
    RowsOfLogic rows = selectorInLogic_;
    rowInstaller().requestLoad(
        [weakLogic, rows] {
            auto logic = weakLogic.lock();
            // A logic that is gone by then yields an empty list.
            return logic ? rows(*logic) : Records();
        },
        [weakSelf](Records loaded) {
            if (auto self = weakSelf.lock()) {
                // The rows must be in place before the next call, which reloads the table from
                // them.
                self->array_ = std::move(loaded);
                self->hideLoadIndicator();
            }
        });
}

ListInstaller<BaseTableView::Records>& BaseTableView::rowInstaller() {
    // Created with the first load. It is given the indicator's queue, so asking for the installer
    // also creates the indicator view.
    if (!installer_)
        installer_ = std::make_unique<ListInstaller<Records>>(q_loadTransactionData());
    return *installer_;
}

void BaseTableView::createIndicatorIfNeed() {
    if (loadIndicatorView_)
        return;
    loadIndicatorView_ = std::make_shared<LoadIndicatorView>(bounds());
    // This is the type until setIndicatorType gives another, so asking for the type of a fresh
    // table returns it.
    loadIndicatorView_->setIndicatorType(kWaitViewTypeLoadData);
    addSubview(loadIndicatorView_);
}

void BaseTableView::showLoadIndicator() {
    createIndicatorIfNeed();
    loadIndicatorView_->showLoadIndicator();
    // The array is unchanged at this point, so the former rows stay under the indicator until new
    // ones arrive.
    reloadData();
}

void BaseTableView::hideLoadIndicator() {
    // Done even when no indicator exists, because this reload is what brings newly loaded rows
    // onto the screen.
    reloadData();
    if (loadIndicatorView_)
        loadIndicatorView_->hideLoadIndicator();
}

int BaseTableView::indicatorType() {
    createIndicatorIfNeed();
    return loadIndicatorView_->indicatorType();
}

void BaseTableView::setIndicatorType(int type) {
    createIndicatorIfNeed();
    // The text follows with the next showLoadIndicator; a label already visible keeps its words.
    loadIndicatorView_->setIndicatorType(type);
}

std::optional<platform::Date> BaseTableView::lastLoadPeriodBeginDate() {
    // The load settings live in the indicator view, so even reading one creates the view, here
    // with an empty date.
    createIndicatorIfNeed();
    return loadIndicatorView_->lastLoadPeriodBeginDate();
}

void BaseTableView::setLastLoadPeriodBeginDate(std::optional<platform::Date> date) {
    createIndicatorIfNeed();
    loadIndicatorView_->setLastLoadPeriodBeginDate(date);
}

bool BaseTableView::loadLastPeriod() {
    createIndicatorIfNeed();
    return loadIndicatorView_->loadLastPeriod();
}

void BaseTableView::setLoadLastPeriod(bool loaded) {
    createIndicatorIfNeed();
    loadIndicatorView_->setLoadLastPeriod(loaded);
}

std::shared_ptr<platform::Queue> BaseTableView::q_loadTransactionData() {
    createIndicatorIfNeed();
    return loadIndicatorView_->q_loadData();
}

void BaseTableView::customizeCellForRowAtIndexPath(UIBaseTableViewCell& cell,
                                                   const platform::IndexPath& path) {
    const bool grouped = style() == platform::TableViewStyle::Grouped;
    // Row and section share one number: row 5 of section 2 gives 2005. They can be told apart as
    // long as a section has fewer than 1000 rows.
    const int rowTag = path.row + path.section * 1000;
    const int tag = grouped || cell.accessoryButtonShow() ? rowTag : UIBaseTableViewCell::kNoRowTag;
    cell.setTag(tag);
    if (grouped) {
        const int rows = numberOfRowsInSection(path.section);
        cell.setTableStyle(1);
        // Replaces the tag set above. A grouped cell carries its section's row count instead of
        // the section: row 2 of 5 gives 5002. The accessory button below still gets the tag built
        // from the section.
        cell.setTag(path.row + rows * 1000);
        cell.setGroupPosition(path.row, rows);
    }
    cell.setType(0);
    if (cell.accessoryButtonShow() && cell.accessoryButton()) {
        cell.accessoryButton()->setTag(tag);
        cell.setDelegate(cellDelegate_);
    }
}

int BaseTableView::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    // The section is ignored, as the table holds a single list; each section would show all of it.
    return static_cast<int>(array_.size());
}

std::shared_ptr<BaseObject> BaseTableView::recordAt(const platform::IndexPath& path) const {
    // A path outside the loaded rows gives null, so with three rows row 3 has no record. The
    // selection handlers below rely on this and do nothing then.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= array_.size())
        return nullptr;
    return array_[static_cast<std::size_t>(path.row)];
}

std::shared_ptr<platform::TableViewCell>
BaseTableView::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                              const platform::IndexPath& path) {
    // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
    // another kind; a new cell is made in either case.
    auto cell = std::dynamic_pointer_cast<UIBaseTableViewCell>(
        table.dequeueReusableCellWithIdentifier("indent"));
    if (!cell)
        cell = cellClass_("indent");
    cell->setAccessoryType(cellAccessoryType_);
    // Has to come before the tags are set, because it replaces the accessory button with a new
    // one.
    cell->setAccessoryButtonShow(cellAccessoryButtonShow_);
    cell->setItem(recordAt(path));
    if (cell->accessoryButton())
        cell->accessoryButton()->setTag(path.row);
    // Set on each use, even to null, so that a reused cell does not keep an earlier delegate.
    cell->setDelegate(cellDelegate_);
    customizeCellForRowAtIndexPath(*cell, path);
    return cell;
}

void BaseTableView::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                     const platform::IndexPath& path) {
    auto record = recordAt(path);
    auto delegate = tableDelegate();
    // Reported only with both a record and a delegate, so a tap on a row without data is dropped.
    if (record && delegate)
        delegate->selectItem(record, path);
}

void BaseTableView::tableViewAccessoryButtonTappedForRowWithIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
    auto record = recordAt(path);
    auto delegate = tableDelegate();
    if (record && delegate)
        delegate->accessoryItem(record, path);
}

void BaseTableView::layoutSubviews() {
    platform::TableView::layoutSubviews();
    if (loadIndicatorView_) {
        // The origin of a scrolling view's bounds moves with its content, so taking the bounds as
        // frame keeps the indicator over the visible part.
        loadIndicatorView_->setFrame(bounds());
        // Rows added while scrolling would otherwise cover the indicator.
        bringSubviewToFront(loadIndicatorView_.get());
    }
}

// --- UIBaseTableView
// --------------------------------------------------------------------------------------

UIBaseTableView::UIBaseTableView(const platform::Rect& frame, platform::TableViewStyle style)
    : BaseTableView(frame, style) {
    setBackgroundColor(platform::Color::clearColor());
    setClipsToBounds(true);
    setAllowsSelectionDuringEditing(true);
    // A grouped table loses the platform's own backdrop so that the clear colour shows. A plain
    // one loses the platform's separators, since the cells draw a line of their own.
    if (style == platform::TableViewStyle::Grouped)
        setBackgroundView(nullptr);
    else
        setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
}

void UIBaseTableView::setLoadIndicatorColor(const platform::Color& color) {
    // Colours are stored in the indicator's parts, so the view has to exist before one can be set
    // or read.
    createIndicatorIfNeed();
    loadIndicatorView()->setLoadIndicatorColor(color);
}

platform::Color UIBaseTableView::loadIndicatorColor() {
    createIndicatorIfNeed();
    return loadIndicatorView()->loadIndicatorColor();
}

} // namespace ledrix
