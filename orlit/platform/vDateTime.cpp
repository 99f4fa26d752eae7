/*
 * Reads a replaceable wall clock and turns its readings into wrapped 32-bit milliseconds, elapsed
 * times, epoch seconds or local calendar fields; the day count between two dates needs no clock.
 * Readings come through readClock, directly or by way of localNow, which applies the time zone.
 * Two elapsed timers keep separate starts: one in first and firstTimeMs, the other in initSec and
 * initUSec. Each takes its start during its first call, which therefore returns 0.
 */
#include "orlit/platform/vDateTime.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <atomic>
#include <limits>

#include "orlit/platform/vPlatform.h"

// A separate flag is needed because 0 is itself a valid firstTimeMs, namely local midnight.
bool VDateTime::first = false;
int VDateTime::firstTimeMs = 0;
int64_t VDateTime::initSec = 0;
int32_t VDateTime::initUSec = 0;

namespace {

constexpr int kMsPerDay = 86400000;

// Two's-complement wrap of a 32-bit pattern, without relying on an out-of-range signed conversion.
int32_t toSigned32(uint32_t value) {
    // Larger patterns drop by 2^31 to fit the cast, then drop by 2^31 again: 0xffffffff becomes
    // 2147483647 - 2147483648 = -1.
    return value <= 0x7fffffffu
               ? static_cast<int32_t>(value)
               : static_cast<int32_t>(value - 0x80000000u) + std::numeric_limits<int32_t>::min();
}

// Keeps the value modulo 2^32, so -1 gives 4294967295. Unsigned products and differences taken
// afterwards stay exact modulo 2^32.
uint32_t low32(int64_t value) {
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

std::atomic<VDateTime::WallClock> wallClock{&VPlatform::readWallClock};

bool readClock(int64_t& seconds, int32_t& microseconds) {
    return wallClock.load()(seconds, microseconds);
}

// The clock's reading as local date and time, to the millisecond.
QDateTime localNow() {
    int64_t seconds = 0;
    int32_t microseconds = 0;
    readClock(seconds, microseconds);
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + microseconds / 1000);
}

}  // namespace

void VDateTime::setWallClock(WallClock clock) {
    wallClock.store(clock != nullptr ? clock : &VPlatform::readWallClock);
}

int VDateTime::getOSTimeInMs() {
    int64_t seconds = 0;
    int32_t microseconds = 0;
    readClock(seconds, microseconds);
    // The product wraps: 4294968 s and 5999 µs give 4294968000 - 4294967296 + 5 = 709.
    return toSigned32(low32(seconds) * 1000u + static_cast<uint32_t>(microseconds / 1000));
}

int VDateTime::getTimeInMs() {
    bool ok;
    return _getTimeWithStartInMs_viaQt(ok);
}

int VDateTime::getTimeDiffInMs(int lastTime) {
    return getTimeDiffInMs(lastTime, getTimeInMs());
}

int VDateTime::getTimeDiffInMs(int oldTime, int newTime) {
    return toSigned32(static_cast<uint32_t>(newTime) - static_cast<uint32_t>(oldTime));
}

int VDateTime::_getTimeWithStartInMs_viaQt(bool& ok) {
    const int now = localNow().time().msecsSinceStartOfDay();
    if (!first) {
        first = true;
        firstTimeMs = now;
    }
    int elapsed = now - firstTimeMs;
    // A start at 86399000 and a reading of 500 give -86398500, corrected to 1500.
    if (elapsed < 0)
        elapsed += kMsPerDay;  // midnight has passed since the start
    ok = true;
    return elapsed;
}

// Local time plays no part here, so midnight does not restart the count; it turns negative after
// 2147483647 ms, just under 25 days.
int VDateTime::_getTimeWithStartInMs_viaGetTimeOfDay(bool& ok) {
    int64_t seconds = 0;
    int32_t microseconds = 0;
    ok = readClock(seconds, microseconds);
    // Both start values come from the same first reading, recorded under one once-only initialisation.
    static const bool recorded = [&] {
        initSec = seconds;
        initUSec = microseconds;
        return true;
    }();
    (void)recorded;
    const uint32_t secondsPart = low32(seconds) - low32(initSec);
    // A negative part borrows from the seconds: from 10 s 900000 µs to 12 s 100000 µs is 2000 -
    // 800 = 1200 ms.
    const int32_t microPart = (microseconds - initUSec) / 1000;  // truncates toward zero; may be negative
    return toSigned32(secondsPart * 1000u + static_cast<uint32_t>(microPart));
}

unsigned long long VDateTime::getSecondsSince1970() {
    int64_t seconds = 0;
    int32_t microseconds = 0;
    readClock(seconds, microseconds);
    if (seconds < 0 || seconds > static_cast<int64_t>(0xfffffffeu))
        return 0xffffffffull;
    return static_cast<unsigned long long>(seconds);
}

void VDateTime::getYearMonthDayHourMinuteSecond(int* year, int* month, int* day, int* hour, int* minute,
                                                int* second) {
    // One reading for both, so that the fields never mix the days before and after midnight.
    const QDateTime now = localNow();
    const QDate date = now.date();
    const QTime time = now.time();
    if (year != nullptr)
        *year = date.year();
    if (month != nullptr)
        *month = date.month();
    if (day != nullptr)
        *day = date.day();
    if (hour != nullptr)
        *hour = time.hour();
    if (minute != nullptr)
        *minute = time.minute();
    if (second != nullptr)
        *second = time.second();
}

int VDateTime::getDaysTo(int year1, int month1, int day1, int year2, int month2, int day2) {
    const QDate from(year1, month1, day1);
    const QDate to(year2, month2, day2);
    if (!from.isValid() || !to.isValid())
        return 0;
    const qint64 days = from.daysTo(to);
    // Clamping comes before the narrowing cast, since QDate spans more days than an int can hold.
    if (days > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (days < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(days);
}
