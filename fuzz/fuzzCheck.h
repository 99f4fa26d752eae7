// The fuzz targets' one assertion: a check that fails stops the run, so that libFuzzer reports the input.
#pragma once

#include <cstdlib>

inline void check(bool condition) {
    if (!condition)
        std::abort();
}
