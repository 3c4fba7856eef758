// A table cell: one row of a table view. A cell has a content view that holds its labels and
// image (and whatever a subclass adds), a background view and a selected background view behind
// it, an accessory at its right end, and while the table edits a delete or insert control at its
// left and a reorder control at its right. Cells are made by the table's data source and reused
// by identifier:
//
//   auto cell = table.dequeueReusableCellWithIdentifier("payee");
//   if (!cell)
//       cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Value1,
//                                                         "payee");
//   cell->textLabel()->setText(payee.name);
//   cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
//
// Geometry. Screens place their own views from these rules, so they are fixed (w × h is the
// cell's size; the table makes every cell as wide as itself):
//  1. The row area is (0, 0, w, h) in the plain style and (10, 0, w - 20, h) in the grouped
//     style. The background and selected background views fill the row area.
//  2. The accessory (a view, or the built-in one of the accessory type) sits 10 points inside
//     the row area's right end, centred vertically. The accessory area is its width + 10:
//     disclosure indicator 10 × 14 (area 20), checkmark 14 × 14 (area 24), detail disclosure
//     button 29 × 31 (area 39), an accessory view its own width + 10. No accessory, no area.
//  3. The content view fills the row area less the accessory area at the right.
//  4. Editing: a delete or insert control 32 points wide takes the left of the row area (the
//     content moves right by 32 and narrows by 32, unless the row does not indent); the reorder
//     control, 32 points wide, takes the right end and the content narrows by 32 more. While
//     editing the editing accessory replaces the accessory, left of the reorder control. A
//     delete confirmation button of 64 × 30 sits 10 points inside the right end and the content
//     ends 10 points before it.
//  5. Labels, in the content view (W × H its size; m = 10, or 10 + the image's width + 10 when
//     the image view has an image; the image sits at (10, (H - image height) / 2)):
//       default:  text (m, 0, W - m - 10, H), bold 20
//       value 1:  text (m, 0, W - m - 10, H), bold 17, left;
//                 detail the same frame, system 17, right-aligned, blue-grey
//       value 2:  text (10, 0, 67, H), bold 12, right-aligned, blue-grey;
//                 detail (83, 0, W - 93, H), bold 15 (no image)
//       subtitle: t = round((H - 40) / 2); text (m, t, W - m - 10, 22), bold 18;
//                 detail (m, t + 22, W - m - 10, 18), system 14, grey
//     The default style has no detail label.
//  6. Plain tables draw a 1-point separator over the last line of each cell.
//
// A subclass that lays out views of its own overrides layoutSubviews, calls this class's first
// and then places its views in the content view.
#pragma once

#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Button;
class Control;
class ImageView;
class Label;
class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType {
    None,
    DisclosureIndicator,
    DetailDisclosureButton,
    Checkmark
};
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

class TableViewCell : public View {
public:
    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kGroupedInset = 10;
    static constexpr double kAccessoryMargin = 10;
    static constexpr double kEditingControlWidth = 32;
    static constexpr double kReorderControlWidth = 32;
    static constexpr Size kDeleteConfirmationSize{64, 30};

    // Where a row sits in its section; the grouped background rounds its outer corners.
    enum class GroupPosition { Single, Top, Middle, Bottom };

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called by the table before it hands the cell out again.
    virtual void prepareForReuse();

    // --- Parts ---------------------------------------------------------------------------------
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // Empty in the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    // --- Accessory -----------------------------------------------------------------------------
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // Shown instead of the accessory type's own when set.
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(TableViewCellAccessoryType type);
    const std::shared_ptr<View>& editingAccessoryView() const { return editingAccessoryView_; }
    void setEditingAccessoryView(std::shared_ptr<View> view);

    // --- Selection and editing ---------------------------------------------------------------
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    bool showsReorderControl() const { return showsReorderControl_; }
    void setShowsReorderControl(bool shows);
    bool shouldIndentWhileEditing() const { return shouldIndentWhileEditing_; }
    void setShouldIndentWhileEditing(bool indent);
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }

    // --- Geometry (rules 1 to 4 above, for the cell's current state) --------------------------
    Rect rowArea() const;
    // A subclass that lays out an accessory view of its own may give it another area.
    virtual double accessoryAreaWidth() const;
    Rect contentFrame() const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void describe(ViewDescription& description) const override;

    // --- For the table -------------------------------------------------------------------------
    void setTable(const std::shared_ptr<TableView>& table);
    std::shared_ptr<TableView> table() const { return table_.lock(); }
    void setTableLook(TableViewStyle style, TableViewCellSeparatorStyle separatorStyle,
                      const Color& separatorColor, GroupPosition position);
    TableViewStyle tableStyle() const { return tableStyle_; }
    void setEditingStyle(TableViewCellEditingStyle style);
    void setShowingDeleteConfirmation(bool showing, const std::string& title = "Delete");
    // The reorder control, for the table to recognise a touch on it; empty while not shown.
    const std::shared_ptr<View>& reorderControl() const { return reorderControl_; }

private:
    void updateBuiltInAccessory();
    void updateEditingControls();
    void updateSelectionLook(bool animated);
    void layoutLabels();
    std::shared_ptr<View> defaultBackground(bool selected) const;
    // The accessory shown now (a view given, or the built-in one), if any.
    std::shared_ptr<View> currentAccessory() const;

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::weak_ptr<TableView> table_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool ownBackground_ = true;         // the background is the built-in one
    bool ownSelectedBackground_ = true; // likewise the selected background
    std::shared_ptr<View> separator_;

    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> editingAccessoryView_;
    std::shared_ptr<View> builtInAccessory_; // of accessoryType_ or editingAccessoryType_
    TableViewCellAccessoryType builtInKind_ = TableViewCellAccessoryType::None;

    std::shared_ptr<Control> editingControl_;
    std::shared_ptr<View> reorderControl_;
    std::shared_ptr<Button> deleteButton_;

    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    TableViewStyle tableStyle_ = TableViewStyle::Plain;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    GroupPosition position_ = GroupPosition::Single;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showsReorderControl_ = false;
    bool shouldIndentWhileEditing_ = true;
    bool showingDeleteConfirmation_ = false;
};

} // namespace platform
