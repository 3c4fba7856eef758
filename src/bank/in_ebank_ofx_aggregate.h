// InEBankOFXAggregate: the OFX client kit's reader of one aggregate text, such as the whole entry
// a statement hands out with txAggregate, with a path into it.
//
//   InEBankOFXAggregate reader;
//   reader.setAggregate(statement.txAggregate(i));   // throws OfxKitError on unreadable text
//   reader.setXPath("/STMTTRN/SIC");
//   std::string sic = reader.XText();                // "" when the entry has no SIC
//
// A text must be UTF-8 unless the reader was configured with "CodePage=4", which decodes runs
// that are not with Windows-1252 (so a text that failed may load after it). Paths are absolute:
// the first step names the aggregate's own element, each further step the first child of that
// name.
#pragma once

#include "bank/ofx_tree.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class InEBankOFXAggregate {
public:
    // "CodePage=4" as for statements; other settings are accepted and ignored.
    void config(std::string_view setting);
    void setAggregate(std::string_view text);
    void setXPath(std::string_view path);
    // The text of the element at the path, "" when there is none; throws OfxKitError without an
    // aggregate or a path.
    std::string XText() const;

private:
    bool detectCodePage_ = false;
    std::optional<OfxTree> tree_;
    std::vector<std::string> path_;
};

} // namespace ledrix
