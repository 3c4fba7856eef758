// The base cell, the bound table and its load indicator.
//
// UIBaseTableViewCell gives every row the shared look: on plain tables light text over a thin
// separator image, on grouped tables a cream background of its own for the single, first,
// middle and last row of a section. It can show an accessory button of its own whose taps reach
// the cell's delegate with the row's index path; the button lies in the cell's accessory view,
// so the platform draws no accessory of the cell's accessory type beside or over it.
//
// BaseTableView binds itself to a logic object: it loads its rows on its own serial queue while a
// LoadIndicatorView spins over it and installs them on the main queue (ListInstaller); every
// change notice of the logic loads again. UIBaseTableView is its variant for the base screens:
// clear background and 25-point section headers.
//
//   auto table = BaseTableView::make<UIBaseTableView>({7, 42, 306, 344},
//   platform::TableViewStyle::Grouped); table->setTableDelegate(screen);      // selectItem /
//   accessoryItem with the row's record table->setLogic(provider->getLogicForType<Payee>());
//
// Rows are told apart by index path, never by decoding a tag: tags are still set as other code
// reads them (a grouped cell's tag is row + rows in section × 1000, an accessory button's tag
// row + section × 1000, a plain cell without accessory button 2147483647), but with more than 999
// rows those numbers collide, so the background and every event come from the index path.
#pragma once

#include "ui/list_installer.h"

#include "store/base_logic.h"

#include "platform/uikit/index_path.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/table_view_cell.h"

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class Queue;
} // namespace platform

namespace ledrix {

class BaseObject;

// The index path of the row holding `view` (a cell, or a control inside a cell) in `table`:
// through the cell when the view lies in one of the table's cells, else by the view's centre.
std::optional<platform::IndexPath> indexPathForView(const platform::TableView& table,
                                                    const platform::View& view);

// The grouped look's background of a row: "cellBackOne.png" for a section of one row, else the
// top, middle or bottom one ("cellBackTopHighlighted.png" while selected).
std::string groupedBackgroundImageName(int row, int rowsInSection, bool highlighted);

class UIBaseTableViewCellDelegate {
public:
    virtual ~UIBaseTableViewCellDelegate() = default;
    // A tap on a cell's own accessory button; `path` is the row's place (empty when the cell is
    // in no table).
    virtual void accessoryButtonClick(platform::Button& button,
                                      std::optional<platform::IndexPath> path) = 0;
};

class BaseTableViewDelegate {
public:
    virtual ~BaseTableViewDelegate() = default;
    virtual void selectItem(const std::shared_ptr<BaseObject>& /*item*/,
                            const platform::IndexPath& /*path*/) {}
    virtual void accessoryItem(const std::shared_ptr<BaseObject>& /*item*/,
                               const platform::IndexPath& /*path*/) {}
};

// --- Load indicator ------------------------------------------------------------------------------

class LoadIndicatorView : public platform::View {
public:
    explicit LoadIndicatorView(const platform::Rect& frame);

    void setLoadIndicatorColor(const platform::Color& color);
    platform::Color loadIndicatorColor() const;
    int indicatorType() const { return indicatorType_; }
    void setIndicatorType(int type) { indicatorType_ = type; }
    const std::optional<platform::Date>& lastLoadPeriodBeginDate() const {
        return lastLoadPeriodBeginDate_;
    }
    // A date also marks the period as loaded; nothing leaves the mark as it was.
    void setLastLoadPeriodBeginDate(std::optional<platform::Date> date);
    bool loadLastPeriod() const { return loadLastPeriod_; }
    void setLoadLastPeriod(bool loaded) { loadLastPeriod_ = loaded; }
    int aligment() const { return aligment_; }
    void setAligment(int aligment);
    bool showText() const { return showText_; }
    void setShowText(bool show);
    // Whether the label is visible.
    bool show() const;
    static std::string textForWaitViewType(int kind);
    void showLoadIndicator();
    void hideLoadIndicator();
    void layoutSubviews() override;
    // The table's serial load queue, made on first use.
    std::shared_ptr<platform::Queue> q_loadData();

    const std::shared_ptr<platform::ActivityIndicatorView>& activityIndicator() const {
        return loadActivityIndicator_;
    }
    const std::shared_ptr<platform::Label>& label() const { return loadLabel_; }
    std::string className() const override { return "LoadIndicatorView"; }

private:
    void layoutIndicator();

    std::shared_ptr<platform::Label> loadLabel_;
    std::shared_ptr<platform::ActivityIndicatorView> loadActivityIndicator_;
    int indicatorType_ = 0;
    std::shared_ptr<platform::Queue> loadQueue_;
    std::optional<platform::Date> lastLoadPeriodBeginDate_;
    bool loadLastPeriod_ = false;
    int aligment_ = 1;
    bool showText_ = true;
};

// --- Base cell
// -------------------------------------------------------------------------------------

class UIBaseTableViewCell : public platform::TableViewCell {
public:
    static constexpr int kNoRowTag = INT_MAX;

    // Default style; the separator line lies in the content view.
    explicit UIBaseTableViewCell(std::string reuseIdentifier);
    // The given style; the separator line lies in the background view.
    UIBaseTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<BaseObject>& item() const { return item_; }
    virtual void setItem(std::shared_ptr<BaseObject> item) { item_ = std::move(item); }
    const std::shared_ptr<platform::Button>& accessoryButton() const { return accessoryButton_; }
    const std::shared_ptr<platform::Button>& backAccessoryButton() const {
        return backAccessoryButton_;
    }
    bool accessoryButtonShow() const { return accessoryButtonShow_; }
    void setAccessoryButtonShow(bool show);
    bool showBackAccessory() const { return showBackAccessory_; }
    void setShowBackAccessory(bool show);
    std::shared_ptr<UIBaseTableViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIBaseTableViewCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    int tableStyle() const { return tableStyle_; }
    void setTableStyle(int style) { tableStyle_ = style; }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    const std::optional<platform::Color>& colorForText() const { return colorForText_; }
    void setColorForText(std::optional<platform::Color> color) { colorForText_ = std::move(color); }
    // The row's place in its section, from which the grouped background is chosen.
    void setGroupPosition(int row, int rowsInSection);
    const std::shared_ptr<platform::ImageView>& lineImageView() const { return lineImageView_; }
    // The grouped background's image name now shown ("cellBackTop.png"), empty on plain tables.
    const std::string& backgroundImageName() const { return backgroundImageName_; }

    void setShowLine(bool show);
    // How much the content narrows for the accessory button.
    virtual double indentContentForAccessory() const { return 20; }
    // The accessory (or editing accessory) view holding the accessory button, while shown.
    std::shared_ptr<platform::View> accessoryContainer() const;
    // While the cell's own accessory view is shown, the content narrows by
    // indentContentForAccessory (when it holds the accessory button) and not by the view's width.
    double accessoryAreaWidth() const override;

    void accessoryViewClick();
    void accessoryClick(platform::Button& sender);
    virtual void backAccessoryClick() {}

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;
    void describe(platform::ViewDescription& description) const override;

private:
    void setUp(bool lineInContentView);
    void initBackAccessory();
    // Gives the cell new empty accessory views and returns the one the buttons go into.
    std::shared_ptr<platform::View> makeAccessoryViews();
    // Takes the cell's own accessory views away again once they hold nothing.
    void dropEmptyAccessoryViews();
    void placeAccessoryViews(const platform::Rect& frame);
    void layoutGrouped();
    void layoutPlain();

    std::shared_ptr<BaseObject> item_;
    std::shared_ptr<platform::ImageView> lineImageView_;
    std::shared_ptr<platform::Button> accessoryButton_;
    std::shared_ptr<platform::Button> backAccessoryButton_;
    std::shared_ptr<platform::View> ownAccessoryView_;
    std::shared_ptr<platform::View> ownEditingAccessoryView_;
    bool accessoryButtonShow_ = false;
    bool showBackAccessory_ = false;
    std::weak_ptr<UIBaseTableViewCellDelegate> delegate_;
    int tableStyle_ = 0;
    int type_ = 0;
    std::optional<platform::Color> colorForText_;
    int groupRow_ = 0;
    int groupRows_ = 1;
    std::string backgroundImageName_;
};

// --- Bound table ---------------------------------------------------------------------------------

class BaseTableView : public platform::TableView,
                      public platform::TableViewDataSource,
                      public platform::TableViewDelegate {
public:
    using Records = BaseLogic::Records;
    using RowsOfLogic = std::function<Records(BaseLogic&)>;
    using CellMaker = std::function<std::shared_ptr<UIBaseTableViewCell>(const std::string&)>;

    // Makes the table as its own delegate and data source.
    template <class Table = BaseTableView>
    static std::shared_ptr<Table> make(const platform::Rect& frame,
                                       platform::TableViewStyle style) {
        auto table = std::make_shared<Table>(frame, style);
        table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(table));
        table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(table));
        return table;
    }

    BaseTableView(const platform::Rect& frame, platform::TableViewStyle style);
    ~BaseTableView() override;

    // Binding ---------------------------------------------------------------------------------
    const std::shared_ptr<BaseLogic>& logic() const { return logic_; }
    void setLogic(std::shared_ptr<BaseLogic> logic);
    // Requests a load of the rows from the logic (merged with one already waiting).
    void loadItems();
    const Records& array() const { return array_; }
    // Installs rows on the main thread (what a load's result does).
    void setArray(Records rows) { array_ = std::move(rows); }
    void setSelectorInLogic(RowsOfLogic rows) { selectorInLogic_ = std::move(rows); }
    void setCellClass(CellMaker maker) { cellClass_ = std::move(maker); }
    std::shared_ptr<UIBaseTableViewCellDelegate> cellDelegate() const {
        return cellDelegate_.lock();
    }
    void setCellDelegate(std::weak_ptr<UIBaseTableViewCellDelegate> delegate) {
        cellDelegate_ = std::move(delegate);
    }
    std::shared_ptr<BaseTableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    void setTableDelegate(std::weak_ptr<BaseTableViewDelegate> delegate) {
        tableDelegate_ = std::move(delegate);
    }
    platform::TableViewCellAccessoryType cellAccessoryType() const { return cellAccessoryType_; }
    void setCellAccessoryType(platform::TableViewCellAccessoryType type) {
        cellAccessoryType_ = type;
    }
    bool cellAccessoryButtonShow() const { return cellAccessoryButtonShow_; }
    void setCellAccessoryButtonShow(bool show) { cellAccessoryButtonShow_ = show; }

    // Load indicator --------------------------------------------------------------------------
    const std::shared_ptr<LoadIndicatorView>& loadIndicatorView() const {
        return loadIndicatorView_;
    }
    void createIndicatorIfNeed();
    void showLoadIndicator();
    void hideLoadIndicator();
    int indicatorType();
    void setIndicatorType(int type);
    std::optional<platform::Date> lastLoadPeriodBeginDate();
    void setLastLoadPeriodBeginDate(std::optional<platform::Date> date);
    bool loadLastPeriod();
    void setLoadLastPeriod(bool loaded);
    std::shared_ptr<platform::Queue> q_loadTransactionData();
    // The installer of this table's rows, for screens that keep lists of their own.
    ListInstaller<Records>& rowInstaller();

    // Cells -----------------------------------------------------------------------------------
    void customizeCellForRowAtIndexPath(UIBaseTableViewCell& cell, const platform::IndexPath& path);

    // Own delegate and data source ----------------------------------------------------------------
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;
    void
    tableViewAccessoryButtonTappedForRowWithIndexPath(platform::TableView& table,
                                                      const platform::IndexPath& path) override;

    void layoutSubviews() override;

private:
    std::shared_ptr<BaseObject> recordAt(const platform::IndexPath& path) const;

    std::shared_ptr<LoadIndicatorView> loadIndicatorView_;
    CellMaker cellClass_;
    std::shared_ptr<BaseLogic> logic_;
    Records array_;
    RowsOfLogic selectorInLogic_;
    std::weak_ptr<UIBaseTableViewCellDelegate> cellDelegate_;
    std::weak_ptr<BaseTableViewDelegate> tableDelegate_;
    platform::TableViewCellAccessoryType cellAccessoryType_ =
        platform::TableViewCellAccessoryType::None;
    bool cellAccessoryButtonShow_ = false;
    std::unique_ptr<ListInstaller<Records>> installer_;
};

class UIBaseTableView : public BaseTableView {
public:
    UIBaseTableView(const platform::Rect& frame, platform::TableViewStyle style);

    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int) override {
        return 25;
    }
    void setLoadIndicatorColor(const platform::Color& color);
    platform::Color loadIndicatorColor();
};

} // namespace ledrix
