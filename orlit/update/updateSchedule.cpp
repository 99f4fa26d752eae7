#include "orlit/update/updateSchedule.h"

#include <cmath>

#include "orlit/platform/vDateTime.h"

bool isUpdateDue(float lastTime, float now, float interval) {
    return !std::isfinite(lastTime) || now > lastTime + interval || lastTime > now + interval;
}

float updateSchedule::getNow() {
    return static_cast<float>(VDateTime::getSecondsSince1970());
}
