// When the update checker asks the server again, and when it sets a message aside for the host again: a
// check at most once a day, a message at most once a week. The times are those of the state file,
// seconds since 1970-01-01 UTC as single-precision floats.
//
// Pure but for getNow(), which reads the clock: no file, no state; any thread may call them.
#pragma once

// A check is due once this much time has passed since the last one.
constexpr float kUpdateCheckIntervalSeconds = 86400.0f;  // a day
// A message is set aside for the host once this much time has passed since the last one was.
constexpr float kUpdateDisplayIntervalSeconds = 604800.0f;  // a week

// Whether a check (or a setting-aside) is due at `now` when the last one was at `lastTime`: once the
// interval has passed. A recorded time further in the future than one interval can only come from a clock
// that was set back; waiting for the clock to catch up would stop all checks for as long, so such a time
// counts as none. So does a time that is no number at all (a damaged state file holding NaN), which no
// comparison would ever find passed.
//   isUpdateDue(0.0f, 1.0e9f, kUpdateCheckIntervalSeconds) == true
//   isUpdateDue(1.0e9f - 86000.0f, 1.0e9f, kUpdateCheckIntervalSeconds) == false
//   isUpdateDue(1.0e9f - 87000.0f, 1.0e9f, kUpdateCheckIntervalSeconds) == true
//   isUpdateDue(1.0e9f + 90000.0f, 1.0e9f, kUpdateCheckIntervalSeconds) == true   (clock set back)
bool isUpdateDue(float lastTime, float now, float interval);

namespace updateSchedule {
// The clock as the state file counts: seconds since 1970-01-01 UTC, as a single-precision float.
float getNow();
}  // namespace updateSchedule
