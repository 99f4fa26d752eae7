// The processor count that VThread::getCoreCount answers, from Qt's ideal thread count. Internal to the
// platform layer (not installed).
//
// Qt 5 answers -1 when the system does not tell how many processors it has (Qt 6 answers 1); a count
// below 1 would make a caller that divides work by it divide by zero or start no worker at all.
//   coreCountOf(8) == 8,  coreCountOf(-1) == 1,  coreCountOf(0) == 1
#pragma once

inline int coreCountOf(int idealThreadCount) {
    return idealThreadCount < 1 ? 1 : idealThreadCount;
}
