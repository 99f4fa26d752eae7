#include "orlit/update/updateSchedule.h"

#include <cmath>

bool isUpdateDue(float lastTime, float now, float interval) {
    return !std::isfinite(lastTime) || now > lastTime + interval || lastTime > now + interval;
}
