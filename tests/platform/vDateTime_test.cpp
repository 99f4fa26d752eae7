/*
 * Checks a date and time class against reference answers worked out by other means. Day spans are
 * compared with hand-picked cases and with a separate calendar count kept here. Clock readings are
 * checked first against the real clock, with tolerances for delays, and then against a fake clock
 * whose milliseconds the tests set themselves. The timer and the wall clock are state of the whole
 * process, so tests that need the timer's first use run in a child process, and a fake clock
 * installed in the main process has to be removed again.
 */
#include "orlit/platform/vDateTime.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QThread>
#include <QTime>
#include <QTimeZone>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orlit/platform/vPlatform.h"

namespace {

// An independent day count: days from 1970-01-01 on the proleptic Gregorian calendar, for a year without a
// year 0 (year -1 is astronomical year 0).
int64_t daysFromCivil(int64_t year, int month, int day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of its year.
    int64_t y = (year < 0 ? year + 1 : year) - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted by 399 first to round down: y
    // = -1 gives era -1 and year 399 of that era, never a negative year of era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // The days before each month, counted from March: April is month 1 and gives (153 + 2) / 5 =
    // 31, May is month 2 and gives 308 / 5 = 61.
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 moves the zero point to 1970-01-01. That date has y = 1969, era 4, year of era 369
    // and day of year 306, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

bool isValidDate(int64_t year, int month, int day) {
    if (year == 0 || month < 1 || month > 12 || day < 1)
        return false;
    // Year -1 becomes 0 and year -5 becomes -4, so the usual leap rule works on both. The
    // remainders are only compared with 0, so their sign for negative years does not matter.
    const int64_t y = year < 0 ? year + 1 : year;
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Applies the limits expected of getDaysTo to the 64-bit reference count, which itself does not
// overflow for any pair of 32-bit years.
int64_t clampToInt(int64_t days) {
    return days > INT_MAX ? INT_MAX : days < INT_MIN ? INT_MIN : days;
}

TEST(VDateTimeDays, NamedCases) {
    struct Case {
        int y1, m1, d1, y2, m2, d2;
        int days;
    };
    const Case cases[] = {
        {2020, 2, 28, 2020, 3, 1, 2},
        {2021, 2, 28, 2021, 3, 1, 1},
        {2024, 1, 10, 2024, 1, 1, -9},
        {2024, 1, 1, 2024, 1, 1, 0},
        {1970, 1, 1, 2000, 1, 1, 10957},
        {1900, 2, 28, 1900, 3, 1, 1},  // 1900 is no leap year
        {2000, 2, 28, 2000, 3, 1, 2},  // 2000 is one
        {-1, 12, 31, 1, 1, 1, 1},      // no year 0 between them
        {-1, 2, 29, 1, 2, 28, 365},    // year -1 is a leap year (astronomical year 0)
        {-5, 2, 29, -5, 3, 1, 1},      // so is year -5
        // invalid dates give 0
        {2023, 2, 29, 2023, 3, 1, 0},
        {2023, 3, 1, 2023, 2, 29, 0},
        {2023, 13, 1, 2023, 1, 1, 0},
        {2023, 0, 1, 2023, 1, 1, 0},
        {2023, 4, 31, 2023, 5, 1, 0},
        {2023, 1, 0, 2023, 1, 1, 0},
        {0, 1, 1, 2023, 1, 1, 0},
        {2023, 1, 1, 0, 6, 15, 0},
        {-2, 2, 29, -2, 3, 1, 0},
        {1900, 2, 29, 1900, 3, 1, 0},
        // spans beyond 32 bits are clamped, keeping the sign
        {-2000000000, 1, 1, 2000000000, 1, 1, INT_MAX},
        {2000000000, 1, 1, -2000000000, 1, 1, INT_MIN},
        {INT_MIN, 1, 1, INT_MAX, 12, 31, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VDateTime::getDaysTo(c.y1, c.m1, c.d1, c.y2, c.m2, c.d2), c.days)
            << c.y1 << "-" << c.m1 << "-" << c.d1 << " to " << c.y2 << "-" << c.m2 << "-" << c.d2;
}

// Sweeps years, months and days that include impossible ones such as year 0, month 14 or day 32,
// for which 0 is expected. All three anchors are valid dates, so an expected 0 for an invalid date
// comes from the swept date alone.
TEST(VDateTimeDays, AgreesWithAnIndependentCountOverAWideRange) {
    const int days[] = {-1, 0, 1, 2, 15, 27, 28, 29, 30, 31, 32};
    const int anchors[][3] = {{1970, 1, 1}, {-4713, 11, 24}, {2400, 2, 29}};
    int mismatches = 0;
    // The limit on mismatches is tested once per year, so a broken count ends the sweep early,
    // though the year in progress still finishes and may report more than ten.
    for (int year = -3000; year <= 3000 && mismatches < 10; ++year) {
        for (int month = -1; month <= 14; ++month) {
            for (const int day : days) {
                for (const auto& a : anchors) {
                    const bool valid = isValidDate(year, month, day);
                    const int64_t expected =
                        valid ? daysFromCivil(year, month, day) - daysFromCivil(a[0], a[1], a[2]) : 0;
                    const int forward = VDateTime::getDaysTo(a[0], a[1], a[2], year, month, day);
                    const int backward = VDateTime::getDaysTo(year, month, day, a[0], a[1], a[2]);
                    // Swapping the two dates must give exactly the negated span. No clamping is
                    // needed here, as the longest span is under 8000 years, about 2.8 million
                    // days.
                    if (forward != expected || backward != -expected) {
                        ++mismatches;
                        ADD_FAILURE()
                            << year << "-" << month << "-" << day << " from " << a[0] << "-" << a[1] << "-"
                            << a[2] << ": " << forward << " / " << backward << ", expected " << expected;
                    }
                }
            }
        }
    }
    // far-off years, both signs, near the ends of the 32-bit year range
    const int far[] = {-2147483647, -1000000001, -400, -401, -100, 400, 100, 1000000000, 2147483647};
    for (const int y1 : far) {
        for (const int y2 : far) {
            // From February 28 to March 1, so that with equal years the answer shows the leap
            // rule: 2 days for 400 and -401, but 1 day for 100 and -400.
            const int64_t expected = daysFromCivil(y2, 3, 1) - daysFromCivil(y1, 2, 28);
            EXPECT_EQ(VDateTime::getDaysTo(y1, 2, 28, y2, 3, 1), clampToInt(expected)) << y1 << " to " << y2;
        }
    }
}

// The difference is new minus old modulo 2^32, so a counter that runs over from the largest to the
// smallest int has advanced by 1.
TEST(VDateTimeDiff, WrapsAroundIn32Bits) {
    struct Case {
        int oldTime, newTime, diff;
    };
    const Case cases[] = {
        {100, 50, -50},
        {50, 100, 50},
        {2147483647, -2147483648, 1},
        {-2147483648, 2147483647, -1},
        {-2147483648, 0, -2147483648},  // 2^31 does not fit: it wraps to itself
        {0, -2147483648, -2147483648},
        {-5, 5, 10},
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VDateTime::getTimeDiffInMs(c.oldTime, c.newTime), c.diff)
            << c.oldTime << " -> " << c.newTime;
}

class VDateTimeClocks : public ::testing::Test {
protected:
    // In this style a death test starts the test program anew for its child, instead of forking
    // the running process, where an earlier test may already have started the timer.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A loaded machine may hold the test between two readings for a while: a reading taken "at once" is allowed
// up to kAtOnceMs, which still tells it from one taken after a sleep of kSleepMs.
const int kSleepMs = 300;
const int kAtOnceMs = 100;

// The children check their values themselves and report through the exit code, because a failed
// expectation inside a child would not reach the parent.
TEST_F(VDateTimeClocks, SharedTimerStartsAtItsFirstUse) {
    // a fresh process, so that this is the timer's very first use
    EXPECT_EXIT(
        {
            const int start = VDateTime::getTimeInMs();
            QThread::msleep(kSleepMs);
            bool ok = false;
            const int later = VDateTime::_getTimeWithStartInMs_viaQt(ok);
            const int diff = VDateTime::getTimeDiffInMs(start);
            // a start just before local midnight makes `later` fall back to 0; the test then says so
            const bool good = start >= 0 && start <= kAtOnceMs && ok && later >= kSleepMs - 5 &&
                              later < 10 * kSleepMs + kAtOnceMs && diff >= later;
            if (!good)
                std::fprintf(stderr, "start=%d later=%d diff=%d ok=%d\n", start, later, diff, ok);
            std::exit(good ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Another new process, where the first call of this variant sets its start and so must read
    // exactly 0. Its ok flag is saved before the second call overwrites it.
    EXPECT_EXIT(
        {
            bool ok = false;
            const int first = VDateTime::_getTimeWithStartInMs_viaGetTimeOfDay(ok);
            const bool firstOk = ok;
            QThread::msleep(kSleepMs);
            const int later = VDateTime::_getTimeWithStartInMs_viaGetTimeOfDay(ok);
            const bool good =
                firstOk && ok && first == 0 && later >= kSleepMs - 5 && later < 10 * kSleepMs + kAtOnceMs;
            if (!good)
                std::fprintf(stderr, "first=%d later=%d ok=%d\n", first, later, ok);
            std::exit(good ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VDateTimeClocks, ReadingsGrowAndDiffsAreSmall) {
    const int a = VDateTime::getTimeInMs();
    QThread::msleep(10);
    const int b = VDateTime::getTimeInMs();
    EXPECT_GE(b - a, 9);
    EXPECT_LT(b - a, 1000);
    // The argument is read before the call, so the difference covers only the moment between two
    // readings.
    const int diff = VDateTime::getTimeDiffInMs(VDateTime::getTimeInMs());
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, kAtOnceMs);
    EXPECT_GE(a, 0);
    // 86400000 ms are 24 hours, after which the timer falls back to 0, so no reading reaches that
    // value.
    EXPECT_LT(b, 86400000);
}

TEST_F(VDateTimeClocks, WallClockReadings) {
    int64_t seconds = 0;
    int32_t microseconds = 0;
    ASSERT_TRUE(VPlatform::readWallClock(seconds, microseconds));
    const int ours = VDateTime::getOSTimeInMs();
    // the wall clock's milliseconds, taken to 32 bits the long way
    const int64_t ms = seconds * 1000 + microseconds / 1000;
    const int64_t low = ms & 0xffffffffLL;
    // Subtracting 2^32 when the top bit is set gives the signed value: 1700000000123 has the low
    // bits 3487918203, which become -807049093.
    const int expected = static_cast<int>(low >= 0x80000000LL ? low - 0x100000000LL : low);
    // The reference was read first, so the drift cannot be negative while the clock runs forward.
    // The wrapping difference also holds if the 32-bit value runs over between the two readings.
    const int drift = VDateTime::getTimeDiffInMs(expected, ours);
    EXPECT_GE(drift, 0);
    EXPECT_LE(drift, kAtOnceMs);

    // Here the order is reversed: the tested reading comes first, so the reference may be equal or
    // one second later, but not earlier.
    const unsigned long long since1970 = VDateTime::getSecondsSince1970();
    ASSERT_TRUE(VPlatform::readWallClock(seconds, microseconds));
    EXPECT_LE(static_cast<int64_t>(since1970), seconds);
    EXPECT_GE(static_cast<int64_t>(since1970) + 1, seconds);
}

TEST_F(VDateTimeClocks, CalendarFieldsFillOnlyWhatIsAsked) {
    // Lies below the lower bound of each field, so a requested field that was never written fails
    // the range check too.
    const int sentinel = -12345;
    for (int wanted = 0; wanted < 6; ++wanted) {
        int fields[6] = {sentinel, sentinel, sentinel, sentinel, sentinel, sentinel};
        int* pointers[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        pointers[wanted] = &fields[wanted];
        VDateTime::getYearMonthDayHourMinuteSecond(pointers[0], pointers[1], pointers[2], pointers[3],
                                                   pointers[4], pointers[5]);
        const int low[6] = {1970, 1, 1, 0, 0, 0};
        const int high[6] = {9999, 12, 31, 23, 59, 59};
        for (int i = 0; i < 6; ++i) {
            if (i == wanted) {
                EXPECT_GE(fields[i], low[i]) << "field " << i;
                EXPECT_LE(fields[i], high[i]) << "field " << i;
            } else {
                EXPECT_EQ(fields[i], sentinel) << "field " << i << " touched when asking for " << wanted;
            }
        }
    }
    // all six agree with Qt's local date (read again when midnight passed in between)
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QDate before = QDate::currentDate();
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        VDateTime::getYearMonthDayHourMinuteSecond(&y, &mo, &d, &h, &mi, &s);
        if (QDate::currentDate() != before)
            continue;
        EXPECT_EQ(QDate(y, mo, d), before);
        const int secondsOfDay = h * 3600 + mi * 60 + s;
        // The clock may tick between the two readings, hence one second of tolerance.
        EXPECT_LE(std::abs(secondsOfDay - QTime::currentTime().msecsSinceStartOfDay() / 1000), 1);
        break;
    }
    VDateTime::getYearMonthDayHourMinuteSecond(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---- A clock of the test's own ----------------------------------------------------------------------------

std::atomic<int64_t> g_fakeMs{0};

// A plain function that takes its time from g_fakeMs, so a test moves the clock by storing a new
// value.
bool fakeClock(int64_t& seconds, int32_t& microseconds) {
    const int64_t ms = g_fakeMs.load();
    // rounded toward minus infinity, so that the microseconds stay within 0 to 999,999
    seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // For -1 ms the seconds are -1 and the rest is (-1 + 1000) * 1000 = 999000 microseconds.
    microseconds = static_cast<int32_t>((ms - seconds * 1000) * 1000);
    return true;
}

// The milliseconds since 1970 of a UTC date and time.
int64_t utcMs(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc())
        .toMSecsSinceEpoch();
}

TEST(VDateTimeFakeClock, SecondsSince1970AndOsMillisecondsAtTheEdges) {
    VDateTime::setWallClock(fakeClock);
    struct Case {
        int64_t ms;
        unsigned long long seconds;
    };
    // 4294967295 stands for any time out of range, before 1970 as well as too late, which is why
    // the last second in range is 4294967294.
    const Case cases[] = {
        {0, 0},
        {999, 0},
        {1700000000123LL, 1700000000ull},
        {4294967294LL * 1000, 4294967294ull},  // 2106-02-07 06:28:14, the last second in range
        {4294967294LL * 1000 + 999, 4294967294ull},
        // outside 1970 to 2106
        {-1, 4294967295ull},  // 1969-12-31 23:59:59.999
        {utcMs(1900, 1, 1, 0, 0, 0), 4294967295ull},
        {4294967295LL * 1000, 4294967295ull},  // 06:28:15
        {4294967296LL * 1000, 4294967295ull},
        {utcMs(2500, 1, 1, 0, 0, 0), 4294967295ull},
    };
    for (const Case& c : cases) {
        g_fakeMs.store(c.ms);
        EXPECT_EQ(VDateTime::getSecondsSince1970(), c.seconds) << "ms=" << c.ms;
        // the low 32 bits of the milliseconds, whatever the year
        EXPECT_EQ(VDateTime::getOSTimeInMs(), static_cast<int32_t>(static_cast<uint32_t>(c.ms)))
            << "ms=" << c.ms;
    }
    // Without this, later tests in the same process would go on reading g_fakeMs.
    VDateTime::setWallClock(nullptr);
    // the system's clock is back
    int64_t seconds = 0;
    int32_t microseconds = 0;
    ASSERT_TRUE(VPlatform::readWallClock(seconds, microseconds));
    EXPECT_LE(std::llabs(static_cast<long long>(VDateTime::getSecondsSince1970()) - seconds), 1);
}

// Local midnight in a time zone of the test's choosing (5 h 30 min east of UTC, no daylight saving time), in
// a fresh process, so that the shared timer starts here and the zone stays there.
[[noreturn]] void acrossLocalMidnight() {
    // POSIX counts offsets west of UTC as positive, so -5:30 lies east. The zone is set before any
    // clock reading is taken.
    setenv("TZ", "XST-5:30", 1);
    tzset();
    VDateTime::setWallClock(fakeClock);
    const int64_t midnight = utcMs(2026, 12, 24, 18, 30, 0);  // 2026-12-25 00:00 local
    std::string failures;
    // Collects the failures as text, with times relative to midnight, so that one run reports all
    // of them before the process exits.
    const auto expect = [&](int64_t clockMs, int actual, int expected, const char* what) {
        if (actual != expected)
            failures += std::string(what) + " at " + std::to_string(clockMs - midnight) +
                        " ms: " + std::to_string(actual) + ", expected " + std::to_string(expected) + "\n";
    };
    g_fakeMs.store(midnight - 100);  // 23:59:59.900
    // This first call starts the timer, so later readings count from 100 ms before midnight: 150
    // ms after midnight reads 250.
    expect(midnight - 100, VDateTime::getTimeInMs(), 0, "the start");
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    VDateTime::getYearMonthDayHourMinuteSecond(&y, &mo, &d, &h, &mi, &sec);
    // Packing the three fields into one number checks them in a single comparison.
    expect(midnight - 100, y * 10000 + mo * 100 + d, 20261224, "the local date");
    expect(midnight - 100, h * 10000 + mi * 100 + sec, 235959, "the local time");

    g_fakeMs.store(midnight + 150);
    expect(midnight + 150, VDateTime::getTimeInMs(), 250, "past midnight");
    expect(midnight + 150, VDateTime::getTimeDiffInMs(0), 250, "the difference past midnight");
    bool ok = false;
    expect(midnight + 150, VDateTime::_getTimeWithStartInMs_viaQt(ok), 250, "the Qt variant");
    VDateTime::getYearMonthDayHourMinuteSecond(&y, &mo, &d, &h, &mi, &sec);
    expect(midnight + 150, y * 10000 + mo * 100 + d, 20261225, "the next local date");
    expect(midnight + 150, h * 10000 + mi * 100 + sec, 0, "local midnight");

    // 24 hours after the start the timer falls back to 0, and a span across that gives a negative difference
    g_fakeMs.store(midnight - 100 + 86400000 - 1);
    expect(midnight - 100 + 86400000 - 1, VDateTime::getTimeInMs(), 86399999, "the last millisecond");
    g_fakeMs.store(midnight - 100 + 86400000 + 5);
    expect(midnight - 100 + 86400000 + 5, VDateTime::getTimeInMs(), 5, "the next day");
    expect(midnight - 100 + 86400000 + 5, VDateTime::getTimeDiffInMs(86399999), 5 - 86399999,
           "a span across the wrap");
    std::fputs(failures.c_str(), stderr);
    std::exit(failures.empty() ? 0 : 1);
}

// Uses the fixture for its death test style; the time zone and fake clock set in the child end
// with it and leave the other tests alone.
TEST_F(VDateTimeClocks, SharedTimerAcrossLocalMidnight) {
    EXPECT_EXIT(acrossLocalMidnight(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
