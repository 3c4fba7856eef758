// Start-up registration of the statement import screens with the shell: the More tab's import
// row opens the import file list.
#pragma once

namespace ledrix {

void registerExchangeScreens();

} // namespace ledrix
