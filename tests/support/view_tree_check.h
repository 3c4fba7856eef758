// The view-tree check of a screen in tests (platform/host/view_tree_check.h), and the faults it
// found in a scripted run of the program with --check-views.
//
//   EXPECT_EQ(test::viewTreeFaults(host->window()), std::vector<std::string>{});
//   EXPECT_EQ(test::viewCheckFindings(output), std::vector<std::string>{});
#pragma once

#include "platform/host/view_tree_check.h"

#include <sstream>
#include <string>
#include <vector>

namespace ledrix::test {

using platform::viewTreeFaults;

// The lines a run with --check-views printed for its faults ("view check: script:line: fault").
inline std::vector<std::string> viewCheckFindings(const std::string& output) {
    std::vector<std::string> findings;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("view check: "))
            findings.push_back(line);
    return findings;
}

} // namespace ledrix::test
