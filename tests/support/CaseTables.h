#ifndef TESTS_SUPPORT_CASETABLES_H
#define TESTS_SUPPORT_CASETABLES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// Rows of the test tables carry a name; it names each test of the table.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

// The row of a table that `name` names, for a child process that runs one
// row: null when there is none.
template <class Row>
const Row* FindRow(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& row : rows)
        if (name == row.name) return &row;
    return nullptr;
}

}  // namespace testing_support

#endif
