// A check of a screen as a person sees it, over the view tree under a window: every label that
// shows shows its whole text, and its text keeps clear of every control it does not belong to
// (buttons, fields, switches, the tab bar's buttons). Each fault is one line naming the label.
//
//   EXPECT_EQ(test::viewTreeFaults(host->window()), std::vector<std::string>{});
#pragma once

#include <string>
#include <vector>

namespace platform {
class View;
}

namespace ledrix::test {

std::vector<std::string> viewTreeFaults(const platform::View& root);

} // namespace ledrix::test
