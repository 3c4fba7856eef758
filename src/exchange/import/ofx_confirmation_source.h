// The statement reader as the duplicates list of the budget screens sees it: the list asks it to
// find the possible duplicates of its entries anew before it shows one entry's candidates. It
// holds the reader weakly: the import screen owns the reader.
#pragma once

#include "budget/transaction_list_view_controller.h"

#include <memory>

namespace ledrix {

class OfxFileParser;

class OfxParserConfirmationSource : public ConfirmationTransactionsSource {
public:
    explicit OfxParserConfirmationSource(std::weak_ptr<OfxFileParser> parser)
        : parser_(std::move(parser)) {}
    void reloadConfirmationTransactionsArray() override;

private:
    std::weak_ptr<OfxFileParser> parser_;
};

} // namespace ledrix
