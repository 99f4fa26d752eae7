/// @file
/// VDateTime: the system's clocks and calendar arithmetic.
///
/// All operations are static. Millisecond values are signed 32-bit and wrap around: they are meant for
/// differences between nearby readings, and the differences are taken in 32-bit two's-complement arithmetic
/// (done in unsigned arithmetic, so a wrap is never undefined behaviour).
///
/// The shared timer behind getTimeInMs, getTimeDiffInMs(lastTime) and _getTimeWithStartInMs_viaQt starts at
/// whichever of them runs first and rests on the local time of day: it counts 0 to 86,399,999 and starts over
/// every 24 hours, and a change of the local clock moves it. The first use of the shared timer records its
/// start without a lock; _getTimeWithStartInMs_viaGetTimeOfDay records its own start once, safely.
///
/// Threads: any thread, once the first use of the shared timer has completed; the other operations keep no
/// state.
///
/// Every operation reads one wall clock, the system's (VPlatform::readWallClock) unless setWallClock gave
/// another; local times follow the process's time zone (TZ).
///
///   VDateTime::getTimeDiffInMs(2147483647, -2147483648) == 1
///   VDateTime::getDaysTo(2020, 2, 28, 2020, 3, 1) == 2
#pragma once

#include <cstdint>

#include "orlit/orlitCoreExport.h"

/// The clocks and the calendar arithmetic, as static operations.
class ORLIT_CORE_EXPORT VDateTime {
public:
    VDateTime() = delete;

    /// A wall clock: seconds and microseconds (0 to 999,999) since 1970-01-01 00:00:00 UTC; false when it
    /// cannot be read.
    typedef bool (*WallClock)(int64_t& seconds, int32_t& microseconds);

    /// Makes every operation read `clock` instead of the system's wall clock; null gives the system's back.
    /// For a clock of one's own, such as a fixed or stepped one in a test. Set it before other threads use
    /// the clocks; the shared timer's start, once taken, stays.
    static void setWallClock(WallClock clock);

    /// The wall clock in milliseconds since 1970, wrapped to 32 bits (it can be negative).
    static int getOSTimeInMs();

    /// Milliseconds since the shared timer started, 0 to 86,399,999.
    static int getTimeInMs();

    /// getTimeInMs() minus `lastTime`, wrapped; no correction for the 24-hour wrap of the timer.
    static int getTimeDiffInMs(int lastTime);

    /// `newTime` minus `oldTime`, wrapped.
    ///   getTimeDiffInMs(100, 50) == -50
    static int getTimeDiffInMs(int oldTime, int newTime);

    /// Seconds since 1970-01-01 00:00:00 UTC as an unsigned 32-bit value, widened; 4294967295 for an instant
    /// outside 1970-01-01 00:00:00 to 2106-02-07 06:28:14 UTC.
    static unsigned long long getSecondsSince1970();

    /// Fills every non-null pointer with the current local year (such as 2024), month (1-12), day (1-31),
    /// hour (0-23), minute and second (0-59); null pointers are left alone.
    static void getYearMonthDayHourMinuteSecond(int* year, int* month, int* day, int* hour, int* minute,
                                                int* second);

    /// Days from the first date to the second on the proleptic Gregorian calendar (no year 0: year -1 is the
    /// year before year 1); positive when the second date is later. 0 when either date is invalid. A count
    /// beyond the 32-bit range (millions of years) is clamped to it.
    ///   getDaysTo(2024, 1, 10, 2024, 1, 1) == -9,  getDaysTo(2023, 2, 29, 2023, 3, 1) == 0
    static int getDaysTo(int year1, int month1, int day1, int year2, int month2, int day2);

    /// The same value as getTimeInMs(); sets `ok` to true.
    static int _getTimeWithStartInMs_viaQt(bool& ok);

    /// Milliseconds since this operation's first call, from the wall clock; `ok` tells whether the clock
    /// could be read (the value is meaningless otherwise).
    static int _getTimeWithStartInMs_viaGetTimeOfDay(bool& ok);

private:
    static bool first;
    static int firstTimeMs;  ///< the shared timer's start, in milliseconds since local midnight
    static int64_t initSec;
    static int32_t initUSec;
};
