// Start-up registration of the bills tab: the shell's first tab becomes BillsViewController.
#pragma once

namespace ledrix {

void registerBillsScreens();

} // namespace ledrix
