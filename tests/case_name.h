// Naming the cases of a table given to a parameterised test, for the unit
// and the end-to-end tests alike.
#ifndef KOB_TESTS_CASE_NAME_H
#define KOB_TESTS_CASE_NAME_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The base of a case in such a table (struct MyCase : NamedCase {...},
// written {"Name", ...}): the case prints as its name in failure messages.
struct NamedCase {
    const char* name;
};

inline std::ostream& operator<<(std::ostream& out, const NamedCase& c) {
    return out << c.name;
}

// The test name of a case: its own name, which must be a valid test name
// (letters, digits, '_').
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

#endif
