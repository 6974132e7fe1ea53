// SPDX-License-Identifier: MIT
// pekinfo's findings as a count and the first few cases, which the report shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pekinfo {

constexpr size_t examplesShown = 5;

template <class T>
struct Sample {
    uint64_t count = 0;
    std::vector<T> examples;  // the first examplesShown, in the order found
    void add(const T& example)
    {
        if (count++ < examplesShown)
            examples.push_back(example);
    }
};

}  // namespace pekinfo
