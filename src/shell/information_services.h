// The shell's part of the refresh after start and of the rating timing: the what's-new, first-run
// and promotion screens presented over the tab bar, the usage statistics, and the counts the
// settings store asks of the open profile. The shell installs them at launch; tests install them
// on their own application delegate.
//
//   installInformationServices();
#pragma once

namespace ledrix {

// Presents the what's-new screen over the tab bar (the caller decided that it is due).
void showWhatsNewAlertIfNeed();
// Presents the first-run offer of cloud synchronisation over the tab bar.
void showFirstRunAlert();
// Presents the promotion of the other editions; nothing while no other edition's link is set.
void showGetLedrix();

// Fills the data store's slots of the statistics, the what's-new and first-run screens and the
// count of days of use, and the settings store's rating host.
void installInformationServices();

} // namespace ledrix
