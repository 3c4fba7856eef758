// Start-up registration of the statement import screens with the shell: the More tab's import
// row opens the import file list.
//
// openHandedOverFile is the program's opener of a file handed to it (dropped on the window or
// named on the command line): a statement file lands in the documents folder
// (OfxFileLogic::handleDocumentOpenURL) and its name is returned; a file of a kind the import
// does not read (a QIF or CSV export) is refused with a message that names the kinds it reads.
#pragma once

#include <optional>
#include <string>

namespace ledrix {

void registerExchangeScreens();

std::optional<std::string> openHandedOverFile(const std::string& path);

} // namespace ledrix
