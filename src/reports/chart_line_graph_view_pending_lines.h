// What a chart's drawing pass keeps of the line pictures it started on the workers, shared by the
// chart's own lifetime (its jobs end before the chart goes) and the preparation of its lines.
#pragma once

#include "reports/chart_line_graph_view.h"

#include "platform/foundation/queue.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace ledrix {

// The jobs of startPreparingLines, and what keeps their results on the calling thread once they
// have ended.
struct ChartLineGraphView::PendingLines {
    // Whether the shadow's pictures are done, and what keeps them; none: kept, or no new ones.
    std::function<bool()> shadowReady;
    std::function<void()> keepShadow;
    // The layers whose pictures are drawn, and whether each is done.
    std::vector<std::size_t> layers;
    std::unique_ptr<std::atomic<bool>[]> drawn;
    platform::JobGroup jobs; // last: destroyed first, so the jobs end before the rest goes
};

} // namespace ledrix
