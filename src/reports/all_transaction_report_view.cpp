/*
 * Builds a report table of transactions grouped by kind, with a header above each group and a
 * total row below it. prepareItems sorts the items into kinds, sums them and reads what depends on
 * the open profile on the calling thread, then lets up to four threads make the cell texts and row
 * heights. The result goes to setPreparedItems, which measures again if the table's width differs
 * and reloads. From then on the table callbacks answer from the stored data without formatting or
 * measuring. Cells wrap text in the columns the measurer assumed, so font, column widths and line
 * breaking must stay the same in both places.
 */
#include "reports/all_transaction_report_view.h"

#include "ui/app_delegate.h"
#include "ui/ui_configuration.h"

#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/time_zone.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace ledrix {
namespace {

// The platform's system font size.
constexpr double kAllTransactionFontSize = 14;
// Type identifiers 0 to 6 get a section, in that order; prepareItems leaves out transactions with
// another identifier.
constexpr int kAllTransactionKinds = 7;
// Taken off both sides of a cell's content width in layoutSubviews; the height is not reduced.
constexpr double kAllTransactionRowInset = 3;

// Shared by the cell labels and the row measurer. If one of them used another font, the measured
// heights would no longer fit the wrapped texts.
platform::Font allTransactionFont() {
    return platform::Font::systemFontOfSize(kAllTransactionFontSize);
}

// Bold labels serve the total row and the section header, whose heights are not measured; row
// cells use the plain font that the measurer assumes.
std::shared_ptr<platform::Label> allTransactionLabel(bool bold, platform::TextAlignment alignment) {
    auto label = std::make_shared<platform::Label>();
    label->setFont(bold ? platform::Font::boldSystemFontOfSize(kAllTransactionFontSize)
                        : allTransactionFont());
    label->setBackgroundColor(platform::Color::clearColor());
    // A limit far above what a cell needs, so that wrapping is bounded by the measured row height
    // and not by a line count.
    label->setNumberOfLines(1000);
    // Wrapped as the row was measured: by words, and inside a word only when it alone is wider
    // than the column, so a cell shows its whole text (a date too, in a narrow column).
    label->setLineBreakMode(platform::LineBreakMode::WordWrap);
    label->setTextAlignment(alignment);
    return label;
}

// A rule is a plain filled view; the cells give it a thickness of one point in their
// layoutSubviews.
std::shared_ptr<platform::View> allTransactionRule() {
    auto rule = std::make_shared<platform::View>();
    rule->setBackgroundColor(UIConfiguration::reportBackgroundStrokeUIColor());
    return rule;
}

} // namespace

// --- Column texts ------------------------------------------------------------------------------

std::string AllTransactionView::dateString(Transaction& transaction) {
    // No date gives an empty text, which textHeight counts as 0, so the other columns decide the
    // row's height.
    if (!transaction.date())
        return {};
    return Formatters::shared().shortDateString(*transaction.date());
}

std::string AllTransactionView::descriptionString(Transaction& transaction) {
    return transaction.descriptionStringForTitle();
}

// The type's name stands in for a missing or empty title, and the description follows in
// parentheses: "Food" with "lunch" gives "Food (lunch)".
std::string AllTransactionView::objectString(Transaction& transaction) {
    std::string title = transaction.titleString().value_or("");
    if (title.empty())
        title = TransactionType::nameForIdentifier(transaction.typeIdentifier());
    const std::string description = descriptionString(transaction);
    if (!description.empty())
        title += " (" + description + ")";
    return title;
}

// Two cash flows give "Cash -> Bank". The spaces around the arrow matter: estimatedLines
// recognises the arrow as a word of its own.
std::string AllTransactionView::cashString(Transaction& transaction) {
    std::string text = transaction.cashFlow() ? transaction.cashFlow()->name() : std::string();
    if (transaction.secondCashFlow())
        text += " -> " + transaction.secondCashFlow()->name();
    return text;
}

// Kind 2 shows both its amounts. AllTransactionRowMaker::makeTexts builds the same text from
// amounts read in advance, so a change of format here has to be made there too.
std::string AllTransactionView::amountString(Transaction& transaction,
                                             const std::optional<std::string>& currencySymbol) {
    std::string text = RoundingMethods::bankingRoundingShortString(transaction.defaultCurrencySum(),
                                                                   currencySymbol);
    if (transaction.typeIdentifier() == 2)
        text += " -> " + RoundingMethods::bankingRoundingShortString(
                             transaction.defaultCurrencySecondSum(), currencySymbol);
    return text;
}

// Without an application delegate there is no symbol, and the formatter is handed an empty
// optional.
std::optional<std::string> AllTransactionView::defaultCurrencySymbol() {
    if (const auto app = ZembraLedrixAppDelegate::appDelegate())
        return app->defaultCurrencySymbol();
    return std::nullopt;
}

// --- Grouping and measuring --------------------------------------------------------------------

// Shards, each with a lock of its own, so that threads seldom wait for each other.
class AllTransactionRowMeasurer::SharedHeights {
public:
    // Returns the known height or calls `measure`, which runs with no lock held, so a slow layout
    // does not stop other threads from using the shard. If another thread stored the text
    // meanwhile, emplace keeps that entry.
    template <class Measure>
    double heightOf(std::size_t column, const std::string& text, Measure measure) {
        // A string and a view of the same characters hash alike, so this is also the hash the maps
        // inside a shard use. Picking the shard by its low bits would give the keys of one shard
        // equal low bits, which can crowd a map's buckets; higher bits avoid that.
        const std::size_t hash = std::hash<std::string_view>{}(text);
        Shard& shard = shards_[(hash >> 32) % kShards];
        {
            std::lock_guard lock(shard.mutex);
            const auto& known = shard.heights[column];
            if (const auto found = known.find(text); found != known.end())
                return found->second;
        }
        // Two threads may meet a new text at once and both measure it, to the same height.
        const double height = measure();
        std::lock_guard lock(shard.mutex);
        shard.heights[column].emplace(text, height);
        return height;
    }

private:
    static constexpr std::size_t kShards = 64;
    // The alignment starts each shard on a 64-byte boundary, so that threads locking neighbouring
    // shards do not contend for one 64-byte cache line.
    struct alignas(64) Shard {
        std::mutex mutex;
        // One map for each column, as the same text can wrap to different heights in columns of
        // different widths.
        std::array<std::unordered_map<std::string, double>, 4> heights;
    };
    std::array<Shard, kShards> shards_;
};

// With `shared` null the measurer keeps heights of its own; otherwise `shared` must outlive it.
// Shared heights are keyed by column and text, not by width, so the measurers that share them must
// be made for the same table width.
AllTransactionRowMeasurer::AllTransactionRowMeasurer(double tableWidth, SharedHeights* shared)
    : textContext_(std::make_unique<platform::TextMeasurer>()), shared_(shared) {
    // The order date, object, cash, amount is the column index used throughout; rowHeight lists
    // its texts in the same order.
    widths_ = {
        AllTransactionView::columnTextWidth(tableWidth, AllTransactionView::dateWidthPercent()),
        AllTransactionView::columnTextWidth(tableWidth, AllTransactionView::categoryWidthPercent()),
        AllTransactionView::columnTextWidth(tableWidth, AllTransactionView::cashWidthPercent()),
        AllTransactionView::columnTextWidth(tableWidth, AllTransactionView::sumWidthPercent())};
}

AllTransactionRowMeasurer::~AllTransactionRowMeasurer() = default;

// `lines` must be at least 1, as the result is read at index lines - 1. Asking for 3 on a new
// measurer lays out "A", "A\nA" and "A\nA\nA" and keeps the three heights for later calls.
double AllTransactionRowMeasurer::heightOfLines(int lines) {
    // Texts of n lines are measured once for each n (heights are rounded up as a whole, so n
    // lines are not n times one line).
    while (static_cast<int>(linesHeights_.size()) < lines) {
        std::string text = "A";
        for (std::size_t line = 0; line < linesHeights_.size(); ++line)
            text += "\nA";
        linesHeights_.push_back(textContext_
                                    ->sizeWithFont(text, allTransactionFont(), {1e4, 1e5},
                                                   platform::LineBreakMode::WordWrap)
                                    .height);
    }
    return linesHeights_[static_cast<std::size_t>(lines - 1)];
}

// The width of the text on one unbroken line. It does not depend on a column, so one cache serves
// all four.
double AllTransactionRowMeasurer::exactWidth(std::string_view text) {
    if (const auto found = exactWidths_.find(text); found != exactWidths_.end())
        return found->second;
    const double width = textContext_->lineWidth(text, allTransactionFont());
    exactWidths_.emplace(std::string(text), width);
    return width;
}

// The mask keeps the index within 128 slots, but a non-ASCII byte would share a slot with some
// ASCII character. Callers therefore pass ASCII characters only: estimatedLines turns other texts
// away before it measures words.
double AllTransactionRowMeasurer::glyphWidth(char character) {
    auto& known = glyphWidths_[static_cast<unsigned char>(character) & 127u];
    if (!known)
        known = textContext_->lineWidth(std::string_view(&character, 1), allTransactionFont());
    return *known;
}

// What the pair adds to, or takes from, the sum of its glyphs: a pair 15.5 wide made of two glyphs
// of 8 has a kerning of -0.5.
double AllTransactionRowMeasurer::pairKerning(char first, char second) {
    // Unique for ASCII pairs: '1' (49) followed by '.' (46) gives 49 * 128 + 46 = 6318.
    const std::size_t key =
        static_cast<unsigned char>(first) * 128u + static_cast<unsigned char>(second);
    if (const auto found = kerning_.find(key); found != kerning_.end())
        return found->second;
    const char pair[] = {first, second};
    const double kerning =
        textContext_->lineWidth(std::string_view(pair, 2), allTransactionFont()) -
        glyphWidth(first) - glyphWidth(second);
    kerning_.emplace(key, kerning);
    return kerning;
}

// Kerning against a space is needed at each word boundary, so it has a direct slot for each
// character in front of the map of pairs.
double AllTransactionRowMeasurer::kerningOfSpaceAfter(char character) {
    auto& known = kerningOfSpaceAfter_[static_cast<unsigned char>(character) & 127u];
    if (!known)
        known = pairKerning(character, ' ');
    return *known;
}

double AllTransactionRowMeasurer::kerningOfSpaceBefore(char character) {
    auto& known = kerningOfSpaceBefore_[static_cast<unsigned char>(character) & 127u];
    if (!known)
        known = pairKerning(' ', character);
    return *known;
}

// For "12.5" the sum is the four glyphs plus the kerning of "12", "2." and ".5". A word holding
// '-' does not count as figures and is laid out once through exactWidth.
double AllTransactionRowMeasurer::wordWidth(std::string_view word) {
    // Figures are summed from their glyphs and the kerning of each pair (the widths of a laid
    // out line add up exactly), as amounts are too many to lay out each; other words are laid
    // out once.
    const bool numeric = std::all_of(word.begin(), word.end(), [](char character) {
        return std::isdigit(static_cast<unsigned char>(character)) ||
               std::strchr("#$,.()/", character) != nullptr;
    });
    if (!numeric)
        return exactWidth(word);
    double sum = 0;
    for (std::size_t at = 0; at < word.size(); ++at) {
        if (at > 0)
            sum += pairKerning(word[at - 1], word[at]);
        sum += glyphWidth(word[at]);
    }
    return sum;
}

// Counts the lines by filling each one greedily, without a layout, and gives no answer where the
// result is in doubt; measureText then does the real layout. A wrong count would cut off or pad a
// row, so doubt must end in nullopt. The text must not be empty, since its first and last
// characters are read.
std::optional<int> AllTransactionRowMeasurer::estimatedLines(const std::string& text,
                                                             double width) {
    // Characters that take no other font and whose line breaks are modelled: a break after a
    // space, and none inside a word, except after '-' and '/' (a word holding them is "fragile":
    // unsure whenever a line would break in it).
    auto plainCharacter = [](char character) {
        // The unsigned code keeps bytes of 128 and above from being negative, which isalnum does
        // not accept.
        const auto code = static_cast<unsigned char>(character);
        return code < 128 && (std::isalnum(code) || std::strchr(" (),.#:;'\"&*+=$@_<>-/", code));
    };
    if (!std::all_of(text.begin(), text.end(), plainCharacter))
        return std::nullopt;
    // Leading, trailing and repeated spaces hang or wrap in ways not worth modelling.
    if (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string::npos)
        return std::nullopt;
    // The units no line breaks inside: words, and an arrow (">" or "->") standing alone with the
    // word after it, which the layout keeps together.
    std::vector<std::string_view>& words = words_;
    // The vector is a member so that its memory is reused from text to text. Its views point into
    // `text` and must not be read after this call.
    words.clear();
    auto isArrow = [](std::string_view word) { return word == ">" || word == "->"; };
    // Traced on "Cash -> Bank": the first unit is "Cash"; the next word from 5 to 7 is an arrow,
    // so the end moves on to 12 and the unit becomes "-> Bank"; begin is then 13, past the size of
    // 12, and the loop ends.
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t last = begin; // the unit's last word
        std::size_t end = std::min(text.find(' ', begin), text.size());
        // Checks the newest word of the unit, so arrows in a row are joined as well. An arrow at
        // the very end of the text stays a unit by itself.
        while (end < text.size() && isArrow(std::string_view(text).substr(last, end - last))) {
            last = end + 1;
            end = std::min(text.find(' ', last), text.size());
        }
        words.push_back(std::string_view(text).substr(begin, end - begin));
        begin = end + 1;
    }
    // The widths add up exactly (in the layout's units), but whether the layout compares with
    // < or <= is not relied on: a line ending this close to the edge is laid out.
    constexpr double kEdge = 0.01;
    // Word gaps are added up from this glyph and the kerning on either side of it, as laying out
    // each combination would cost what the estimate saves.
    const double space = glyphWidth(' ');
    // A unit's width: arrows and their word are as wide as on a line of their own.
    auto unitWidth = [&](std::string_view unit) {
        // For "-> Bank" the gap is at 2 and the next word starts at 3, so unit[from - 2] is '>',
        // the character before the space.
        std::size_t gap = unit.find(' ');
        double width = wordWidth(unit.substr(0, gap));
        while (gap != std::string_view::npos) {
            const std::size_t from = gap + 1;
            gap = unit.find(' ', from);
            const std::string_view word = unit.substr(from, gap - from);
            // The same four parts join two units on a line further down; both sums must agree, or
            // a unit with an arrow would measure differently from separate words.
            width += kerningOfSpaceAfter(unit[from - 2]) + space +
                     kerningOfSpaceBefore(word.front()) + wordWidth(word);
        }
        return width;
    };
    // The width the layout checks against the column for a line of words up to `last`, `body`
    // wide, that breaks before the next word: the space after it hangs, but that space's
    // kerning against the next word does not come off with it.
    auto checkedWidth = [&](std::size_t last, double body) {
        // The last unit of the text has no space after it, so its own width is what counts.
        if (last + 1 >= words.size())
            return body;
        // With a body of 50, a kerning of -0.3 before the space and -0.2 after it, the width
        // compared is 50 - 0.3 + 0.2 = 49.9.
        return body + kerningOfSpaceAfter(words[last].back()) -
               kerningOfSpaceBefore(words[last + 1].front());
    };
    // A unit that starts with "->" is fragile too, as it holds '-'. "Cash -> Bank" is therefore
    // estimated only while it needs no break before the arrow.
    auto fragile = [](std::string_view word) {
        return word.find_first_of("-/") != std::string_view::npos;
    };
    // Example without kerning: a column of 60, a space of 4 and units of 30, 20 and 25. The first
    // line takes 30 + 4 + 20 = 54; adding the third would make 83, so it starts a second line, and
    // the result is 2.
    int lines = 0;
    std::size_t first = 0;
    while (first < words.size()) {
        // `body` is the line's true width so far. The correction for the hanging space goes into
        // the comparison alone, as it applies only where a line really ends.
        double body = unitWidth(words[first]);
        // A word wider than a line is broken between characters: not modelled.
        if (checkedWidth(first, body) > width - kEdge)
            return std::nullopt;
        std::size_t last = first;
        while (last + 1 < words.size()) {
            const std::string_view next = words[last + 1];
            // Width of the line if the next unit joined it, with the space now inside the line and
            // kerned on both sides.
            const double longer = body + kerningOfSpaceAfter(words[last].back()) + space +
                                  kerningOfSpaceBefore(next.front()) + unitWidth(next);
            const double checked = checkedWidth(last + 1, longer);
            // Within 0.01 of the edge on either side the layout could decide either way, so the
            // estimate gives up.
            if (std::abs(checked - width) <= kEdge)
                return std::nullopt;
            if (checked > width)
                break;
            body = longer;
            ++last;
        }
        // The next line would start with a word the layout may break at its '-' or '/'.
        if (last + 1 < words.size() && fragile(words[last + 1]))
            return std::nullopt;
        ++lines;
        // The units up to `last` are used up. At least one is taken each time, so the loop ends
        // and the count is 1 or more, as heightOfLines needs.
        first = last + 1;
    }
    return lines;
}

namespace {

// The characters of dates and amounts, among which figures may be told apart only by their
// glyphs.
constexpr std::string_view kAllTransactionFigureTexts = "0123456789/.,-:$#() ";

} // namespace

// Turns a text of figures into a key that is equal for texts laid out alike, by replacing each
// figure with the lowest one it is alike to. If all figures but 1 are alike, "10.01.2024" and
// "10.01.2035" both give "10.01.0000". An empty result means the text has no such key.
std::string AllTransactionRowMeasurer::alikeFigures(const std::string& text) {
    if (text.find_first_not_of(kAllTransactionFigureTexts) != std::string::npos)
        return {};
    // The comparison measures many pairs, so the classes are worked out once for each measurer and
    // only when a text first needs them.
    if (!figureClasses_) {
        // Two figures are alike when their glyphs are as wide and kern alike against every
        // character such texts hold; all figures share their other properties (line breaks,
        // hyphenation), so swapping alike figures changes nothing of a layout.
        std::array<char, 10> classes{};
        // A figure starts as its own class and takes the first earlier figure that matches. Going
        // upwards from '0' makes that the lowest one, so a whole group ends up with one
        // representative.
        for (char figure = '0'; figure <= '9'; ++figure) {
            classes[static_cast<std::size_t>(figure - '0')] = figure;
            for (char earlier = '0'; earlier < figure; ++earlier) {
                // Compared exactly on purpose: a tiny difference merely costs a further layout,
                // while a tolerance could join texts that wrap differently.
                bool alike = glyphWidth(earlier) == glyphWidth(figure);
                for (const char other : kAllTransactionFigureTexts) {
                    if (!alike)
                        break;
                    // Kerning is compared with the other character on both sides. The list holds
                    // the figures themselves, so replacing two neighbouring figures at once keeps
                    // their kerning as well.
                    alike = pairKerning(earlier, other) == pairKerning(figure, other) &&
                            pairKerning(other, earlier) == pairKerning(other, figure);
                }
                if (alike) {
                    classes[static_cast<std::size_t>(figure - '0')] = earlier;
                    break;
                }
            }
        }
        figureClasses_ = classes;
    }
    std::string alike = text;
    for (char& character : alike)
        if (character >= '0' && character <= '9')
            character = (*figureClasses_)[static_cast<std::size_t>(character - '0')];
    return alike;
}

// Tries the cheapest way first: the line estimate, then a layout already made for alike figures,
// and last a real layout at the column's width.
double AllTransactionRowMeasurer::measureText(std::size_t column, const std::string& text) {
    if (const auto lines = estimatedLines(text, widths_[column]))
        return heightOfLines(*lines);
    // Texts of figures the layout cannot tell apart (dates, mostly) are laid out once.
    const std::string alike = alikeFigures(text);
    // Kept by column, since a key says nothing about the width it was laid out in.
    auto& laid = laidFigures_[column];
    if (!alike.empty())
        if (const auto found = laid.find(alike); found != laid.end())
            return found->second;
    // The height limit of 9999 is there to leave the text room for its lines; the width is what
    // makes it wrap.
    const double height = textContext_
                              ->sizeWithFont(text, allTransactionFont(), {widths_[column], 9999},
                                             platform::LineBreakMode::WordWrap)
                              .height;
    if (!alike.empty())
        laid.emplace(alike, height);
    return height;
}

// An empty text or a column outside 0 to 3 has height 0. The check for empty also protects
// estimatedLines, which reads the first and last character.
double AllTransactionRowMeasurer::textHeight(int column, const std::string& text) {
    if (text.empty() || column < 0 || column > 3)
        return 0;
    const auto index = static_cast<std::size_t>(column);
    // With shared heights the measurer's own map stays unused, so a text measured by one thread
    // serves the others.
    if (shared_)
        return shared_->heightOf(index, text, [&] { return measureText(index, text); });
    auto& known = measured_[index];
    if (const auto found = known.find(text); found != known.end())
        return found->second;
    const double height = measureText(index, text);
    known.emplace(text, height);
    return height;
}

// The tallest of the four cells decides, but a row is never lower than the default height, even
// when its texts are all empty.
double AllTransactionRowMeasurer::rowHeight(const AllTransactionRow& row) {
    double height = AllTransactionView::kDefaultRowHeight;
    const std::string* texts[] = {&row.date, &row.object, &row.cash, &row.amount};
    for (int column = 0; column < 4; ++column)
        height = std::max(height, textHeight(column, *texts[column]));
    return height;
}

namespace {

// A row waiting for its texts and height, with what the calling thread read for it.
struct AllTransactionPendingRow {
    // Points into a section's vector of rows, so it is set only once those vectors have stopped
    // growing.
    AllTransactionRow* row = nullptr;
    // The amounts in the default currency (their currencies are looked up in the open profile).
    double sum = 0;
    double secondSum = 0;
    // Its texts are made already: its category's parent could not be found in advance, and
    // looking it up is for the calling thread alone.
    bool textsMade = false;
};

// What one thread keeps while making rows: the texts of moments and amounts met before.
struct AllTransactionRowMaker {
    // Borrowed, like the zone below: both must outlive the maker. Each thread has its own maker,
    // so its maps need no lock.
    const std::optional<std::string>& currencySymbol;
    // The zone dates are shown in.
    const platform::TimeZone& zone;
    // Keyed by the local day number from localDay.
    std::unordered_map<std::int64_t, std::string> dayTexts;
    // Keyed by the bit pattern of the amount, see amountText.
    std::unordered_map<std::uint64_t, std::string> amountTexts;

    // The day a moment falls on where dates are shown (as the date formatter counts days), which
    // is all a date's text depends on; none for moments beyond any calendar.
    std::optional<std::int64_t> localDay(platform::Date date) const {
        constexpr double kDayMilliseconds = 86400000;
        const double local =
            date.timeIntervalSince1970() * 1000 + zone.secondsFromGMTForDate(date) * 1000.0;
        // In a zone three hours ahead, 22:30 GMT on day 10 is 265.5 hours, or 11.06 days, and
        // counts as day 11. Rounding down rather than towards zero puts moments just before 1970
        // into day -1, not day 0. The limit below keeps the conversion to an integer within range.
        const double day = std::floor(local / kDayMilliseconds);
        if (!std::isfinite(day) || std::abs(day) > 1e12)
            return std::nullopt;
        return static_cast<std::int64_t>(day);
    }

    const std::string& amountText(double value) {
        // Keyed by the bits, so that 0 and -0 (or two NaNs) each keep their own text.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // One lookup serves both cases: a new key gets an empty text, filled in at once. The
        // reference returned stays valid when the map grows, as unordered_map does not move its
        // elements.
        auto [text, made] = amountTexts.try_emplace(bits);
        if (made)
            text->second = RoundingMethods::bankingRoundingShortString(value, currencySymbol);
        return text->second;
    }

    // The texts of AllTransactionView's column functions, from the amounts read in advance.
    void makeTexts(AllTransactionPendingRow& pending) {
        // Runs on any of the threads, so it uses the amounts stored in `pending` instead of asking
        // the transaction for them, which would read the open profile. A row without a date keeps
        // its empty date text.
        AllTransactionRow& row = *pending.row;
        Transaction& transaction = *row.transaction;
        // Many transactions share a day; its text is made once.
        if (const auto& date = transaction.date()) {
            if (const auto day = localDay(*date)) {
                auto [text, made] = dayTexts.try_emplace(*day);
                if (made)
                    text->second = AllTransactionView::dateString(transaction);
                row.date = text->second;
            } else {
                // A moment without a usable day number has no key, so its text is made each time.
                row.date = AllTransactionView::dateString(transaction);
            }
        }
        row.object = AllTransactionView::objectString(transaction);
        row.cash = AllTransactionView::cashString(transaction);
        row.amount = amountText(pending.sum);
        // Must give the same text as amountString, which prepareItems uses for the rows it
        // finishes itself.
        if (transaction.typeIdentifier() == 2)
            row.amount += " -> " + amountText(pending.secondSum);
    }
};

// Makes the texts of the rows and measures them, a large table on several threads, each with
// its own text context and the heights measured shared between them.
void makeAllTransactionRows(std::vector<AllTransactionPendingRow>& rows, double tableWidth,
                            const std::optional<std::string>& currencySymbol) {
    constexpr std::size_t kRowsPerThread = 5000;
    // Rows are handed out in blocks as threads become free.
    constexpr std::size_t kRowsPerBlock = 256;
    // One thread for each full 5000 rows: 4999 rows give 1, 12000 give 2, and 40000 give 4 if the
    // machine has as many cores. The inner max covers a hardware_concurrency of 0, so the upper
    // bound does not fall below the lower one.
    const std::size_t threads =
        std::clamp<std::size_t>(rows.size() / kRowsPerThread, 1,
                                std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    // This and the other locals are used by reference from the threads, so they must live until
    // the joins below.
    AllTransactionRowMeasurer::SharedHeights shared;
    const platform::TimeZone zone = platform::TimeZone::defaultTimeZone();
    std::atomic<std::size_t> nextBlock{0};
    auto work = [&] {
        AllTransactionRowMaker maker{currencySymbol, zone, {}, {}};
        AllTransactionRowMeasurer measurer(tableWidth, &shared);
        for (;;) {
            // fetch_add gives each block to one thread, so no two write the same row and the rows
            // need no lock. 600 rows are handed out as 0 to 256, 256 to 512 and 512 to 600; a
            // thread whose start lies past the end stops.
            const std::size_t begin = nextBlock.fetch_add(kRowsPerBlock);
            if (begin >= rows.size())
                break;
            const std::size_t end = std::min(rows.size(), begin + kRowsPerBlock);
            for (std::size_t at = begin; at < end; ++at) {
                if (!rows[at].textsMade)
                    maker.makeTexts(rows[at]);
                // The height comes after the texts, as it is measured from them. Rows whose texts
                // were made in advance are still measured here.
                rows[at].row->height = measurer.rowHeight(*rows[at].row);
            }
        }
    };
    std::vector<std::thread> helpers;
    // Counting starts at 1 because the calling thread does its share too; with one thread no
    // helper is started.
    for (std::size_t part = 1; part < threads; ++part)
        helpers.emplace_back(work);
    work();
    // Waiting here makes the finished texts and heights visible to the caller, who moves the rows
    // next.
    for (auto& helper : helpers)
        helper.join();
}

} // namespace

// Works in three steps: group and read on this thread, make texts and heights on several, then
// pack the groups that have rows. It returns when the helpers are done, so the result can be
// handed straight to setPreparedItems.
AllTransactionReportData
AllTransactionView::prepareItems(std::vector<std::shared_ptr<Transaction>> items, double tableWidth,
                                 const std::optional<std::string>& currencySymbol) {
    AllTransactionReportData data;
    data.measuredWidth = tableWidth;
    // First, in order on this thread: the grouping, the totals, and all that reads the open
    // profile or loads records lazily (the amounts in the default currency, the categories'
    // parents). The texts are then made from records that are only read.
    std::array<AllTransactionSection, kAllTransactionKinds> kinds;
    // Runs parallel to the rows of each kind: entry `at` here belongs to row `at` there.
    std::array<std::vector<AllTransactionPendingRow>, kAllTransactionKinds> pendingKinds;
    // Categories whose parent is at hand (held here while the rows are made) or that have none.
    std::unordered_map<const Categories*, bool> categoriesReady;
    // Owning the parents keeps them alive until the threads have made the texts.
    std::vector<std::shared_ptr<Categories>> parents;
    for (const auto& transaction : items) {
        if (!transaction)
            continue;
        // Null transactions and identifiers outside 0 to 6 get no row and add nothing to a total,
        // but they stay in data.items.
        const std::int32_t kind = transaction->typeIdentifier();
        if (kind < 0 || kind >= kAllTransactionKinds)
            continue;
        AllTransactionSection& section = kinds[static_cast<std::size_t>(kind)];
        AllTransactionRow row;
        row.transaction = transaction;
        AllTransactionPendingRow pending;
        pending.sum = transaction->defaultCurrencySum();
        pending.secondSum = transaction->defaultCurrencySecondSum();
        if (const auto& category = transaction->category()) {
            // `met` is true when the category is new to the map, so its parent is looked up once;
            // later transactions of that category reuse the stored answer.
            auto [ready, met] = categoriesReady.try_emplace(category.get(), true);
            if (met && category->hasParent()) {
                if (auto parent = category->parentCategory())
                    parents.push_back(std::move(parent));
                else
                    ready->second = false;
            }
            // The parent was not found in advance, so the four texts are made here, where a lookup
            // is allowed, and the threads then only measure the row.
            if (!ready->second) {
                row.date = transaction->date() ? dateString(*transaction) : std::string();
                row.object = objectString(*transaction);
                row.cash = cashString(*transaction);
                row.amount = amountString(*transaction, currencySymbol);
                pending.textsMade = true;
            }
        }
        section.sum += pending.sum;
        section.secondSum += pending.secondSum;
        // True only for the section of kind 2; the total row then shows the second sum behind an
        // arrow.
        section.existTransfer = section.existTransfer || kind == 2;
        // The row and its pending entry are added together, which keeps the two vectors in step.
        section.rows.push_back(std::move(row));
        pendingKinds[static_cast<std::size_t>(kind)].push_back(pending);
    }
    std::vector<AllTransactionPendingRow> rows;
    for (int kind = 0; kind < kAllTransactionKinds; ++kind) {
        auto& section = kinds[static_cast<std::size_t>(kind)];
        auto& pending = pendingKinds[static_cast<std::size_t>(kind)];
        for (std::size_t at = 0; at < pending.size(); ++at) {
            // Taken only now because adding rows may move a vector's elements and leave earlier
            // pointers dangling. From here to the end of makeAllTransactionRows no section may
            // gain or lose rows.
            pending[at].row = &section.rows[at];
            rows.push_back(pending[at]);
        }
    }
    makeAllTransactionRows(rows, tableWidth, currencySymbol);
    for (int kind = 0; kind < kAllTransactionKinds; ++kind) {
        auto& section = kinds[static_cast<std::size_t>(kind)];
        // Kinds without rows are left out, and a section and its header are added together so that
        // their indexes match. With rows in kinds 0 and 2 only, section 1 and header 1 both belong
        // to kind 2.
        if (section.rows.empty())
            continue;
        data.sections.push_back(std::move(section));
        data.headers.push_back(TransactionType::nameForIdentifier(kind));
    }
    // An empty report still gets a header; numberOfSectionsInTableView reports one section to
    // carry it. The check has to come before `items` is moved away.
    if (items.empty())
        data.headers.push_back(localizedString("EmptyTitle"));
    data.items = std::move(items);
    return data;
}

// --- The table ---------------------------------------------------------------------------------

AllTransactionView::AllTransactionView(const platform::Rect& frame, platform::TableViewStyle style)
    : UIBaseTableView(frame, style) {
    setBackgroundColor(platform::Color::rgba(0.25, 0.25, 0.25, 0.1));
    setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    // The total rows use this height; transaction rows have measured ones.
    setRowHeight(kDefaultRowHeight);
}

std::shared_ptr<AllTransactionView> AllTransactionView::make(const platform::Rect& frame) {
    return BaseTableView::make<AllTransactionView>(frame, platform::TableViewStyle::Plain);
}

// Prepares at the table's present width and blocks until that is done. To do the work beforehand,
// call prepareItems and pass its result to setPreparedItems.
void AllTransactionView::setItems(std::vector<std::shared_ptr<Transaction>> items) {
    setPreparedItems(prepareItems(std::move(items), frame().size.width, defaultCurrencySymbol()));
}

// Takes data that may have been prepared for another width. More than half a point of difference
// means the heights no longer fit, so the rows are measured again here; the texts stay as they
// are.
void AllTransactionView::setPreparedItems(AllTransactionReportData data) {
    data_ = std::move(data);
    const double width = frame().size.width;
    if (std::abs(data_.measuredWidth - width) > 0.5) {
        AllTransactionRowMeasurer measurer(width);
        for (auto& section : data_.sections)
            for (auto& row : section.rows)
                row.height = measurer.rowHeight(row);
        // Recording the new width keeps layoutSubviews from measuring the same rows a second time.
        data_.measuredWidth = width;
    }
    reloadData();
}

// Follows a change of width, such as a rotation or a resize. The rows are measured and the table
// reloaded before the base class lays out, so that it works with the new heights.
void AllTransactionView::layoutSubviews() {
    const double width = frame().size.width;
    if (!data_.sections.empty() && std::abs(data_.measuredWidth - width) > 0.5) {
        AllTransactionRowMeasurer measurer(width);
        for (auto& section : data_.sections)
            for (auto& row : section.rows)
                row.height = measurer.rowHeight(row);
        data_.measuredWidth = width;
        reloadData();
    }
    UIBaseTableView::layoutSubviews();
}

// Returns null for an index outside the sections, which the callbacks rely on when the table is
// empty. The pointer is good only until the data is replaced.
const AllTransactionSection* AllTransactionView::sourceArray(int section) const {
    if (section < 0 || section >= static_cast<int>(data_.sections.size()))
        return nullptr;
    return &data_.sections[static_cast<std::size_t>(section)];
}

// Gives null for the total row, whose index is one past the last transaction.
std::shared_ptr<Transaction>
AllTransactionView::transactionAtIndexPath(const platform::IndexPath& path) const {
    const auto* section = sourceArray(path.section);
    if (!section || path.row < 0 || path.row >= static_cast<int>(section->rows.size()))
        return nullptr;
    return section->rows[static_cast<std::size_t>(path.row)].transaction;
}

// At least one section, so that an empty report can show its title in a header.
int AllTransactionView::numberOfSectionsInTableView(platform::TableView&) {
    return std::max(1, static_cast<int>(data_.sections.size()));
}

// One row more than there are transactions, for the total: 5 transactions give 6 rows. The section
// of an empty report has none.
int AllTransactionView::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    const auto* rows = sourceArray(section);
    if (!rows || rows->rows.empty())
        return 0;
    return static_cast<int>(rows->rows.size()) + 1;
}

std::shared_ptr<platform::TableViewCell>
AllTransactionView::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                   const platform::IndexPath& path) {
    const auto* section = sourceArray(path.section);
    if (!section)
        return nullptr;
    // Rows before the last show a transaction; the index equal to the number of rows is the total.
    if (path.row < static_cast<int>(section->rows.size())) {
        // The cast gives null both when there is no cell to reuse and when the cell is of another
        // class; a new one is made in either case.
        auto cell = std::dynamic_pointer_cast<AllTransactionReportTableViewCell>(
            table.dequeueReusableCellWithIdentifier("Identifier"));
        if (!cell)
            cell = std::make_shared<AllTransactionReportTableViewCell>("Identifier");
        cell->setRow(section->rows[static_cast<std::size_t>(path.row)]);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<AllTransactionReportTotalTableViewCell>(
        table.dequeueReusableCellWithIdentifier("totalIdentifier"));
    if (!cell)
        cell = std::make_shared<AllTransactionReportTotalTableViewCell>("totalIdentifier");
    cell->setSum(section->sum, section->secondSum, section->existTransfer);
    return cell;
}

std::shared_ptr<platform::View>
AllTransactionView::tableViewViewForHeaderInSection(platform::TableView& table, int section) {
    auto header = std::make_shared<AllTransactionReportHeaderView>(
        platform::Rect{0, 0, table.frame().size.width, kMinHeightRow});
    header->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth);
    // The title stays unset when there is no header for the section.
    if (section >= 0 && section < static_cast<int>(data_.headers.size()))
        header->setTitle(data_.headers[static_cast<std::size_t>(section)]);
    return header;
}

// Returns heights measured beforehand, so asking for many rows is cheap. The total row and an
// unknown section get the table's standard height.
std::optional<double>
AllTransactionView::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                     const platform::IndexPath& path) {
    const auto* section = sourceArray(path.section);
    if (!section || path.row >= static_cast<int>(section->rows.size()))
        return platform::TableView::rowHeight();
    return section->rows[static_cast<std::size_t>(path.row)].height;
}

// --- The container -----------------------------------------------------------------------------

AllTransactionReportView::AllTransactionReportView(const platform::Rect& frame)
    : platform::View(frame) {
    setBackgroundColor(platform::Color::clearColor());
    // The table starts below a band of kHeaderHeight, where drawRect paints the column titles. The
    // max keeps its height from going negative in a frame lower than the band.
    transactionView_ = AllTransactionView::make(
        {0, kHeaderHeight, frame.size.width, std::max(0.0, frame.size.height - kHeaderHeight)});
    addSubview(transactionView_);
}

const std::vector<std::shared_ptr<Transaction>>& AllTransactionReportView::items() const {
    return transactionView_->items();
}

void AllTransactionReportView::setItems(std::vector<std::shared_ptr<Transaction>> items) {
    // Brings the table to its present width first. Otherwise the rows would be measured for the
    // old width and again at the next layout.
    layoutSubviews();
    transactionView_->setItems(std::move(items));
}

void AllTransactionReportView::setPreparedItems(AllTransactionReportData data) {
    // Here too the frame comes first, as setPreparedItems compares the prepared width with it.
    layoutSubviews();
    transactionView_->setPreparedItems(std::move(data));
}

void AllTransactionReportView::layoutSubviews() {
    const platform::Size size = bounds().size;
    transactionView_->setFrame(
        {0, kHeaderHeight, size.width, std::max(0.0, size.height - kHeaderHeight)});
}

// Paints the column titles above the table, which scrolls beneath them without moving them.
void AllTransactionReportView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const platform::Rect bar = bounds().insetBy(0, -1);
    const platform::Rect inner = bar.insetBy(3, 3);
    const double barTop = bar.minY();
    if (const auto back = platform::Image::imageNamed("balanceHeadSection.png"))
        context.drawImage(*back, {bar.minX(), barTop, bar.size.width, 20});
    const platform::Font font = allTransactionFont();
    context.setFillColor(platform::Color::whiteColor());
    const double textTop = barTop + 10 - 10;
    // With bounds 600 wide, `inner` starts at 3 and is 594 wide: the date box runs from 3 to 89.1,
    // the category from 92.1 to 237.6 and the cash flow from 240.6 to 386.1. The 3 taken off each
    // width is the gap to the next box.
    const platform::Rect dateBox{inner.minX(), textTop, inner.size.width * 0.15 - 3, 20};
    const platform::Rect titleBox{dateBox.maxX() + 3, textTop, inner.size.width * 0.25 - 3, 20};
    const platform::Rect cashBox{titleBox.maxX() + 3, textTop, inner.size.width * 0.25 - 3, 20};
    context.drawInRect(localizedString("DateItem"), dateBox, font,
                       platform::LineBreakMode::MiddleTruncation);
    context.drawInRect(localizedString("CategoryTypeName"), titleBox, font,
                       platform::LineBreakMode::MiddleTruncation);
    context.drawInRect(localizedString("CashFlowCellName"), cashBox, font,
                       platform::LineBreakMode::MiddleTruncation);
    const std::string sumTitle = localizedString("SumCellTitle");
    // The last title is placed by its measured width, so that it ends at the right edge above the
    // right-aligned amounts.
    const double sumWidth = platform::sizeWithFont(sumTitle, font).width;
    context.drawInRect(sumTitle, {inner.maxX() - sumWidth, textTop, sumWidth, 20}, font,
                       platform::LineBreakMode::MiddleTruncation);
    // The dividers take the image's own width but are stretched to the bar's height; without the
    // image they are left out.
    if (const auto divider = platform::Image::imageNamed("IPad_balance_delimeter_header.png")) {
        const double width = divider->size().width;
        for (const double x : {dateBox.maxX() - 1, titleBox.maxX() - 1, cashBox.maxX() - 1})
            context.drawImage(*divider, {x, barTop, width, 20});
    }
}

void AllTransactionReportView::drawRectWithContext(const platform::Rect& rect,
                                                   platform::GraphicsContext& context, double) {
    context.setShouldAntialias(true);
    // Leaves 20 points free on both sides: a rectangle 600 wide from 0 gives a page from 20 to 580
    // and an inner width of 554. The column shares are the same as on screen.
    const platform::Rect page = rect.insetBy(20, 0);
    const platform::Rect inner = page.insetBy(3, 3);
    const platform::Rect bar{page.minX(), page.minY(), page.size.width, 40};
    const double textTop = bar.midY() - 10;
    const platform::Font font = allTransactionFont();
    context.setFillColor(platform::Color::blackColor());
    const platform::Rect dateBox{inner.minX(), textTop, inner.size.width * 0.15 - 3, 20};
    const platform::Rect titleBox{dateBox.maxX() + 3, textTop, inner.size.width * 0.25 - 3, 20};
    const platform::Rect cashBox{titleBox.maxX() + 3, textTop, inner.size.width * 0.25 - 3, 20};
    context.drawInRect(localizedString("DateItem"), dateBox, font, platform::LineBreakMode::Clip);
    context.drawInRect(localizedString("CategoryTypeName"), titleBox, font,
                       platform::LineBreakMode::Clip);
    context.drawInRect(localizedString("CashFlowCellName"), cashBox, font,
                       platform::LineBreakMode::Clip);
    const std::string sumTitle = localizedString("SumCellTitle");
    const double sumWidth = platform::sizeWithFont(sumTitle, font).width;
    context.drawInRect(sumTitle, {inner.maxX() - sumWidth, textTop, sumWidth, 20}, font,
                       platform::LineBreakMode::Clip);
    context.setLineWidth(0.5);
    context.setStrokeColor(UIConfiguration::reportBackgroundStrokeColor());
    context.beginPath();
    for (const double y : {40.0, 10.0}) {
        context.moveToPoint(page.minX(), y);
        context.addLineToPoint(page.maxX(), y);
    }
    // The outer two lines close the frame; the inner three stand at the right edges of the title
    // boxes.
    for (const double x :
         {page.minX(), dateBox.maxX(), titleBox.maxX(), cashBox.maxX(), bar.maxX()}) {
        context.moveToPoint(x, 10);
        context.addLineToPoint(x, 40);
    }
    // The lines form a single path, stroked once with one width and colour.
    context.strokePath();
}

// --- Cells -------------------------------------------------------------------------------------

AllTransactionReportTableViewCell::AllTransactionReportTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // The cell brings its own rules, so the line of the base class stays off.
    setShowLine(false);
    dateLabel_ = allTransactionLabel(false, platform::TextAlignment::Left);
    objectLabel_ = allTransactionLabel(false, platform::TextAlignment::Left);
    cashLabel_ = allTransactionLabel(false, platform::TextAlignment::Left);
    amountLabel_ = allTransactionLabel(false, platform::TextAlignment::Right);
    separatorView_ = allTransactionRule();
    separatorView2_ = allTransactionRule();
    separatorView3_ = allTransactionRule();
    separatorViewHorizontal_ = allTransactionRule();
    // The rules are added after the labels and so lie in front of them. The list names the base
    // type because its members are labels and plain views.
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             dateLabel_, objectLabel_, cashLabel_, amountLabel_, separatorView_, separatorView2_,
             separatorView3_, separatorViewHorizontal_})
        contentView()->addSubview(view);
}

// Copies the prepared texts without formatting them, which keeps scrolling cheap. A reused cell
// may have had another height, hence the new layout.
void AllTransactionReportTableViewCell::setRow(const AllTransactionRow& row) {
    setItem(row.transaction);
    dateLabel_->setText(row.date);
    objectLabel_->setText(row.object);
    cashLabel_->setText(row.cash);
    amountLabel_->setText(row.amount);
    setNeedsLayout();
}

void AllTransactionReportTableViewCell::layoutSubviews() {
    // The base class goes first, as the code below reads the content view's bounds and the line
    // view's frame.
    UIBaseTableViewCell::layoutSubviews();
    const platform::Rect content = contentView()->bounds().insetBy(kAllTransactionRowInset, 0);
    const double height = content.size.height;
    const double width = contentView()->bounds().size.width;
    // The same function gives the measurer its widths. The labels must use it too, or a text could
    // wrap to more lines than its row was measured for.
    auto columnWidth = [&](double fraction) {
        return AllTransactionView::columnTextWidth(width, fraction);
    };
    dateLabel_->setFrame({3, 0, columnWidth(AllTransactionView::dateWidthPercent()), height});
    objectLabel_->setFrame({dateLabel_->frame().maxX() + 3, 0,
                            columnWidth(AllTransactionView::categoryWidthPercent()), height});
    cashLabel_->setFrame({objectLabel_->frame().maxX() + 3, 0,
                          columnWidth(AllTransactionView::cashWidthPercent()), height});
    amountLabel_->setFrame({cashLabel_->frame().maxX() + 3, 0,
                            columnWidth(AllTransactionView::sumWidthPercent()), height});
    // The column rules stand at the right edge of each label, in the gap of 3 points before the
    // next one.
    separatorView_->setFrame({dateLabel_->frame().maxX(), 0, 1, height});
    separatorView2_->setFrame({objectLabel_->frame().maxX(), 0, 1, height});
    separatorView3_->setFrame({cashLabel_->frame().maxX(), 0, 1, height});
    // The bottom rule takes the place of the base class's line where there is one; without it, or
    // if its frame has no width, the rule runs along the last point of the cell.
    separatorViewHorizontal_->setFrame(lineImageView() ? lineImageView()->frame()
                                                       : platform::Rect{0, height - 1, width, 1});
    if (separatorViewHorizontal_->frame().size.width <= 0)
        separatorViewHorizontal_->setFrame({0, height - 1, width, 1});
}

AllTransactionReportTotalTableViewCell::AllTransactionReportTotalTableViewCell(
    std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    setShowLine(false);
    totalLabel_ = allTransactionLabel(true, platform::TextAlignment::Right);
    // The caption is the same for every section, so it is set once and survives reuse; setSum
    // changes the amount alone.
    totalLabel_->setText(localizedString("InOutcomeTotalTitle"));
    amountLabel_ = allTransactionLabel(true, platform::TextAlignment::Right);
    separatorView_ = allTransactionRule();
    separatorViewHorizontal_ = allTransactionRule();
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             totalLabel_, amountLabel_, separatorView_, separatorViewHorizontal_})
        contentView()->addSubview(view);
}

// Reads the currency symbol when the cell is filled, not from the prepared data, and uses
// bankingRoundingString where the rows use the short form.
void AllTransactionReportTotalTableViewCell::setSum(double sum, double secondSum,
                                                    bool existTransfer) {
    const auto symbol = AllTransactionView::defaultCurrencySymbol();
    std::string text = RoundingMethods::bankingRoundingString(sum, symbol);
    if (existTransfer)
        text += " -> " + RoundingMethods::bankingRoundingString(secondSum, symbol);
    amountLabel_->setText(text);
}

void AllTransactionReportTotalTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Rect content = contentView()->bounds().insetBy(kAllTransactionRowInset, 0);
    const double height = content.size.height;
    // The caption spans the first three columns. At a width of 600 the content is 594 wide: the
    // caption runs from 3 to 383.1, the rule stands at 386.1, the right edge of the cash flow
    // title above, and the amount runs from 389.1 to 594.
    totalLabel_->setFrame({3, 0, content.size.width * (0.15 + 0.25 + 0.25) - 6, height});
    amountLabel_->setFrame(
        {totalLabel_->frame().maxX() + 6, 0, content.size.width * 0.35 - 3, height});
    separatorView_->setFrame({totalLabel_->frame().maxX() + 3, 0, 1, height});
    const double width = contentView()->bounds().size.width;
    separatorViewHorizontal_->setFrame(lineImageView() ? lineImageView()->frame()
                                                       : platform::Rect{0, height - 1, width, 1});
    if (separatorViewHorizontal_->frame().size.width <= 0)
        separatorViewHorizontal_->setFrame({0, height - 1, width, 1});
}

// --- Section header ----------------------------------------------------------------------------

AllTransactionReportHeaderView::AllTransactionReportHeaderView(const platform::Rect& frame)
    : platform::View(frame) {
    setBackgroundColor(platform::Color::rgba(0.894, 0.843, 0.753, 1));
    titleLabel_ = allTransactionLabel(true, platform::TextAlignment::Center);
    // Overrides the many lines allowed by allTransactionLabel, as the header's height is fixed and
    // not measured.
    titleLabel_->setNumberOfLines(1);
    titleLabel_->setFrame({0, 0, frame.size.width, frame.size.height});
    // The title grows with the header, which itself follows the table's width, and so stays
    // centred.
    titleLabel_->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth);
    addSubview(titleLabel_);
}

std::string AllTransactionReportHeaderView::title() const {
    return titleLabel_->text();
}

void AllTransactionReportHeaderView::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}

void AllTransactionReportHeaderView::drawRect(platform::GraphicsContext& context,
                                              const platform::Rect&) {
    const platform::Rect box = bounds();
    context.setStrokeColor(UIConfiguration::reportBackgroundStrokeColor());
    context.setLineWidth(1);
    context.beginPath();
    // A rule along the bottom edge parts the header from the first row, in the colour used for the
    // printed frame.
    context.moveToPoint(box.minX(), box.maxY());
    context.addLineToPoint(box.maxX(), box.maxY());
    context.strokePath();
}

} // namespace ledrix
