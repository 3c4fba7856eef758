/*
 * Looks up the text of one element in a parsed OFX aggregate. setAggregate and setXPath may come
 * in either order, but both must have succeeded before XText walks the path from the document
 * node, and one path can serve several aggregates in turn.
 */
#include "bank/in_ebank_ofx_aggregate.h"

#include "logic/rules/utf8_text.h"

namespace ledrix {

void InEBankOFXAggregate::config(std::string_view setting) {
    if (setting == "CodePage=4")
        detectCodePage_ = true;
}

void InEBankOFXAggregate::setAggregate(std::string_view text) {
    // Dropped first, so that XText throws after a failed load instead of answering from the
    // previous aggregate.
    tree_.reset();
    if (!detectCodePage_ && !utf8::isValid(text))
        throw OfxKitError("cannot read the OFX aggregate: it is not UTF-8 text");
    tree_.emplace(OfxTree::read(text, OfxCodePage::detected));
}

void InEBankOFXAggregate::setXPath(std::string_view path) {
    path_.clear();
    std::size_t at = 0;
    // Slashes just separate steps, so leading, doubled and trailing ones add nothing:
    // "/STMTTRN//SIC/" gives the two steps STMTTRN and SIC.
    while (at < path.size()) {
        if (path[at] == '/') {
            ++at;
            continue;
        }
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        path_.emplace_back(path.substr(at, end - at));
        at = end;
    }
    if (path_.empty())
        throw OfxKitError("the OFX aggregate path '" + std::string(path) + "' names no element");
}

std::string InEBankOFXAggregate::XText() const {
    if (!tree_)
        throw OfxKitError("no OFX aggregate is loaded");
    if (path_.empty())
        throw OfxKitError("no path into the OFX aggregate is set");
    OfxTree::Node node = tree_->document();
    for (const std::string& step : path_) {
        node = tree_->child(node, step);
        if (node == OfxTree::kNoNode)
            return {};
    }
    return std::string(tree_->text(node));
}

} // namespace ledrix
