/*
 * Passes benchmark figures between processes as lines of text. The writer appends, so several runs
 * can add to one file, and the reader sorts the lines into two maps by their first word. Both
 * sides must keep the same field order.
 */
#ifndef BENCH_RESULTS_H
#define BENCH_RESULTS_H

// What a part reports to the parent: its figures in the results file, one
// a line:
//   pair KEY SUBJECT_NS REFERENCE_NS RATIO LOW HIGH ROUNDS
//   time KEY NS

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Measure.h"

namespace bench {

class Results {
public:
    explicit Results(const std::string& path) : out(path, std::ios::app) {}

    void Pair(const char* key, const SideBySide& figure) {
        // Default stream precision keeps six significant digits: 1234567.8 is written as
        // 1.23457e+06.
        out << "pair " << key << ' ' << figure.subject_ns << ' ' << figure.reference_ns << ' '
            << figure.ratio << ' ' << figure.ratio_low << ' ' << figure.ratio_high << ' '
            << figure.rounds << '\n';
    }
    void Time(const char* key, double ns) { out << "time " << key << ' ' << ns << '\n'; }
    // The flush brings out buffered write errors; an earlier failure, such as a file that did not
    // open, also gives false.
    bool Written() { return static_cast<bool>(out.flush()); }

private:
    std::ofstream out;
};

struct Collected {
    std::map<std::string, SideBySide> pairs;
    std::map<std::string, double> times;
};

inline Collected ReadResults(const std::string& path) {
    Collected collected;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, key;
        fields >> kind >> key;
        if (kind == "pair") {
            // A key that comes again takes the later line's values.
            SideBySide& figure = collected.pairs[key];
            fields >> figure.subject_ns >> figure.reference_ns >> figure.ratio >>
                figure.ratio_low >> figure.ratio_high >> figure.rounds;
        } else if (kind == "time") {
            fields >> collected.times[key];
        }
    }
    return collected;
}

}  // namespace bench

#endif
