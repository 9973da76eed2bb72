// The test name of a case in a table of cases given to a parameterised test:
// the case's own `name`, which must be a valid test name (letters, digits,
// '_').
#ifndef KOB_UNIT_CASE_NAME_H
#define KOB_UNIT_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

#endif
