#ifndef BENCH_NETBENCH_H
#define BENCH_NETBENCH_H

// The network part of the benchmark (`iombench net`): IOManager.dll and the
// network module qornw2_64.dll against a server on the loopback address,
// side by side with the same socket calls made directly, and a scan
// through netscanner against a raw stream of the same size.

#include "Measure.h"
#include "Results.h"

namespace bench {

// The keys of its figures.
const char NET_SMALL_KEY[] = "net_small";
const char NET_BAND_KEY[] = "net_band";
const char NET_SCAN_KEY[] = "net_scan";

// Measures everything into `results`; false when a step failed (its
// message is on standard error).
bool MeasureNetwork(const Plan& plan, bool short_mode, Results& results);

}  // namespace bench

#endif
