#ifndef BENCH_MEASURE_H
#define BENCH_MEASURE_H

// Side-by-side timing: a subject and its reference run in batches of the
// same number of operations, one batch of each per round, their order
// swapped from round to round, so that both see the same machine at nearly
// the same moments. Each round gives one ratio; the figure is their median,
// and the spread is the lowest and highest ratio of the rounds.

#include <windows.h>

#include <algorithm>
#include <vector>

namespace bench {

struct Plan {
    int rounds;
    double batch_seconds;  // the subject's batch takes about this long
};

struct SideBySide {
    double subject_ns = 0;    // median per operation
    double reference_ns = 0;  // median per operation
    double ratio = 0;         // median of the rounds' ratios
    double ratio_low = 0;
    double ratio_high = 0;
    int rounds = 0;
};

inline double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Nanoseconds per operation over a batch of `count`.
template <class Operation>
double BatchNs(Operation& operation, long count) {
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    for (long i = 0; i < count; ++i) operation();
    ::QueryPerformanceCounter(&end);
    return Seconds(start, end) * 1e9 / static_cast<double>(count);
}

// The number of operations that take about `seconds`, found by doubling.
template <class Operation>
long BatchSize(Operation& operation, double seconds) {
    long count = 1;
    while (count < (1L << 28) && BatchNs(operation, count) * count < seconds * 1e9) count *= 2;
    return count;
}

template <class Subject, class Reference>
SideBySide MeasureSideBySide(Subject subject, Reference reference, const Plan& plan) {
    const long count = BatchSize(subject, plan.batch_seconds);
    std::vector<double> subject_ns, reference_ns, ratios;
    for (int round = 0; round < plan.rounds; ++round) {
        double s, r;
        if (round % 2 == 0) {
            s = BatchNs(subject, count);
            r = BatchNs(reference, count);
        } else {
            r = BatchNs(reference, count);
            s = BatchNs(subject, count);
        }
        subject_ns.push_back(s);
        reference_ns.push_back(r);
        ratios.push_back(s / r);
    }
    SideBySide result;
    result.subject_ns = Median(subject_ns);
    result.reference_ns = Median(reference_ns);
    result.ratio = Median(ratios);
    result.ratio_low = *std::min_element(ratios.begin(), ratios.end());
    result.ratio_high = *std::max_element(ratios.begin(), ratios.end());
    result.rounds = plan.rounds;
    return result;
}

// One operation alone: the median per operation over the rounds.
template <class Operation>
double MeasureAlone(Operation operation, const Plan& plan) {
    const long count = BatchSize(operation, plan.batch_seconds);
    std::vector<double> ns;
    for (int round = 0; round < plan.rounds; ++round) ns.push_back(BatchNs(operation, count));
    return Median(ns);
}

}  // namespace bench

#endif
