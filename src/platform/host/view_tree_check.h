// A check of a screen as a person sees it, over the view tree under a window: every label that
// shows shows its whole text (at the smallest size it may shrink to), and its text keeps clear of
// every control it does not belong to (buttons, switches, text fields, segmented controls). Each
// fault is one line naming the label and where it lies in the root.
//
//   for (const auto& fault : platform::viewTreeFaults(host.window()))
//       std::cerr << fault << '\n'; // Label "Food & Dining: Gr…" (80,10,160,30) is cut
//
// Scripted runs check every screen they reach with it (`ledrix --headless --check-views`), and
// tests check a screen they opened.
#pragma once

#include <string>
#include <vector>

namespace platform {

class View;

std::vector<std::string> viewTreeFaults(const View& root);

} // namespace platform
