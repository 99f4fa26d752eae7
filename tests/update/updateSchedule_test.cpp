// When a check, or the setting-aside of a message, is due again: strictly after the interval, and at once
// when the recorded time cannot be trusted (a clock set back by more than the interval, no number at all).
#include "orlit/update/updateSchedule.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(UpdateScheduleTest, DueOnceTheIntervalHasPassed) {
    const float now = 1.8e9f;  // in 2027; floats this large step by 128 s
    const float day = kUpdateCheckIntervalSeconds;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* label;
        float last;
        float interval;
        bool due;
    } cases[] = {
        {"never checked (a fresh state file)", 0.0f, day, true},
        {"moments ago", now, day, false},
        {"a day minus 512 s ago", now - day + 512.0f, day, false},
        {"exactly a day ago", now - day, day, false},
        {"a day and 512 s ago", now - day - 512.0f, day, true},
        {"a little in the future (clocks differ)", now + 512.0f, day, false},
        {"a day ahead", now + day, day, false},
        {"more than a day ahead (the clock was set back)", now + day + 512.0f, day, true},
        {"no number", nan, day, true},
        {"infinitely far ahead", inf, day, true},
        {"infinitely far back", -inf, day, true},
        {"a message six days ago", now - 6 * day, kUpdateDisplayIntervalSeconds, false},
        {"a message eight days ago", now - 8 * day, kUpdateDisplayIntervalSeconds, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUpdateDue(c.last, now, c.interval), c.due) << c.label;
}

}  // namespace
