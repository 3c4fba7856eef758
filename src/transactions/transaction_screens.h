// Start-up registration of the transaction screens with the screens below them: the category
// editor's default-account row opens the account picker of cash accounts and credit cards.
#pragma once

namespace ledrix {

void registerTransactionScreens();

} // namespace ledrix
