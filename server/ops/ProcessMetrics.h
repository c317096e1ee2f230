// The figures every Prometheus client gives of its process (CPU time,
// memory, open files and their limit, start time), read from /proc at each
// scrape, so that an operator's usual dashboards work on this service too.
#pragma once

#include "server/ops/Metrics.h"

namespace devserver::ops {

// Adds process_cpu_seconds_total, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_open_fds, process_max_fds and
// process_start_time_seconds to `metrics`. A figure /proc cannot give reads 0.
void AddProcessMetrics(Metrics& metrics);

}  // namespace devserver::ops
