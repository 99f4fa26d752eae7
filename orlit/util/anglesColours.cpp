/*
 * Folds angles, converts colours and sorts lists together with their indices, without keeping
 * state. The angle functions go through sine, cosine and atan2 instead of subtracting turns in a
 * loop; the range variants scale to radians before that and back afterwards. The three ordering
 * functions share one template and differ only in the record type, whose operator< sets the order.
 */
#include "orlit/util/anglesColours.h"

#include <algorithm>
#include <cmath>

namespace {

// 2 pi written to eleven decimals: slightly larger than 2 pi, which is why the two ends of a folded range
// in another unit swap over.
constexpr double fullTurnConstant = 6.28318530718;

// The intensity ramp: black, blue, red, yellow, from intensity 0 to 1.
constexpr float intensityRamp[12] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f};

// The two arguments of atan2 are sin(a - b) and cos(a - b) by the addition theorems, so the result
// is already folded. For 0.1 and 6.2 they are about 0.182 and 0.983, which gives 0.183.
double foldedDifference(double a, double b) {
    const double sa = std::sin(a);
    const double ca = std::cos(a);
    const double sb = std::sin(b);
    const double cb = std::cos(b);
    return std::atan2(sa * cb - ca * sb, ca * cb + sa * sb);
}

// The sort records: a key and the index that travels with it; a record compares by its key alone.
struct filestruct_A {
    int key;
    int index;
    bool operator<(const filestruct_A& o) const { return key < o.key; }
};

struct filestruct_B {
    float key;
    int index;
    // NaN keys are equal to each other and greater than every number, which keeps the order strict and
    // weak (std::sort may run past the ends of its range otherwise).
    bool operator<(const filestruct_B& o) const {
        if (std::isnan(key))
            return false;
        return std::isnan(o.key) || key < o.key;
    }
};

struct filestruct_C {
    std::string key;
    int index;
    bool operator<(const filestruct_C& o) const { return key < o.key; }
};

template <typename Record, typename Value>
void orderWithIndices(std::vector<Value>& values, std::vector<int>& indices) {
    std::vector<Record> records;
    records.reserve(values.size());
    // The values are moved out, so strings are not copied; until the last loop has put them back,
    // the entries of `values` must not be read.
    for (std::size_t i = 0; i < values.size(); ++i)
        records.push_back(Record{std::move(values[i]), i < indices.size() ? indices[i] : -1});
    std::sort(records.begin(), records.end());
    for (std::size_t i = 0; i < records.size(); ++i) {
        values[i] = std::move(records[i].key);
        // With values 5, 3 and the single index 7 the records sort to (3, -1), (5, 7): the one
        // index entry becomes -1 and the 7 is dropped.
        if (i < indices.size())
            indices[i] = records[i].index;
    }
}

}  // namespace

namespace tt {

void addToFloatArray(std::vector<float>* list, float a, float b, float c) {
    list->push_back(a);
    list->push_back(b);
    list->push_back(c);
}

void addToIntArray(std::vector<int>* list, int a, int b, int c) {
    list->push_back(a);
    list->push_back(b);
    list->push_back(c);
}

float getNormalizedAngle(float angle) {
    const double a = angle;
    return static_cast<float>(std::atan2(std::sin(a), std::cos(a)));
}

float getNormalizedAngle_range(float angle, float fullTurn) {
    if (fullTurn == 0.0f)
        return getNormalizedAngle(angle);
    // 180 of 360 becomes 3.14159265359, just above pi, so its sine is slightly negative and atan2
    // answers nearly -pi, hence -180.
    const double x = static_cast<double>(angle / fullTurn) * fullTurnConstant;
    return static_cast<float>(std::atan2(std::sin(x), std::cos(x)) * fullTurn / fullTurnConstant);
}

float getAngleMinusAlpha(float angle, float alpha) {
    return static_cast<float>(foldedDifference(angle, alpha));
}

float getAngleMinusAlpha_range(float angle, float alpha, float fullTurn) {
    if (fullTurn == 0.0f)
        return getAngleMinusAlpha(angle, alpha);
    const double a = static_cast<double>(angle / fullTurn) * fullTurnConstant;
    const double b = static_cast<double>(alpha / fullTurn) * fullTurnConstant;
    return static_cast<float>(foldedDifference(a, b) * fullTurn / fullTurnConstant);
}

void rgbToHsl(const float rgb[3], float hsl[3]) {
    const float r = rgb[0];
    const float g = rgb[1];
    const float b = rgb[2];
    const float max = std::max(std::max(r, g), b);
    const float min = std::min(std::min(r, g), b);
    const float l = 0.5f * (max + min);
    // A grey has no hue, and d would be 0 below, which would make both divisions 0 / 0.
    if (max == min) {
        hsl[0] = 0.0f;
        hsl[1] = 0.0f;
        hsl[2] = l;
        return;
    }
    const float d = max - min;
    // For channels in 0..1 neither divisor can be 0 here, since max and min differ. (1, 0.5, 0.5)
    // has lightness 0.75 and gives 0.5 / 0.5 = 1.
    const float s = l < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    // The hue is counted in sixths of the circle first: the leading channel sets the start at 0, 2
    // or 4, and the other two move it by at most 1 either way.
    float h;
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    h /= 6.0f;
    // Happens when red leads and blue exceeds green: (1, 0, 0.5) gives -0.5 / 6 = -0.083, which
    // wraps to 0.917.
    if (h < 0.0f)
        h += 1.0f;
    hsl[0] = h;
    hsl[1] = s;
    hsl[2] = l;
}

// Over one turn the channel climbs from p to q in the first sixth, stays at q up to one half,
// falls back to p by two thirds and stays there. A single wrap each way is enough for a hue in
// 0..1 shifted by a third.
float _hueToRgb(float p, float q, float t) {
    if (t < 0.0f)
        t += 1.0f;
    if (t > 1.0f)
        t -= 1.0f;
    if (6.0f * t < 1.0f)
        return p + (q - p) * t * 6.0f;
    if (2.0f * t < 1.0f)
        return q;
    if (3.0f * t < 2.0f)
        return p + (q - p) * (0.6666667f - t) * 6.0f;
    return p;
}

void hslToRgb(const float hsl[3], float rgb[3]) {
    const float h = hsl[0];
    const float s = hsl[1];
    const float l = hsl[2];
    if (s == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = l;
        return;
    }
    // q is the largest channel and p the smallest, with l halfway between them. For l = 0.75 and s
    // = 1, q is 1 and p is 0.5.
    const float q = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    // All three channels read the same curve a third of a turn apart: at hue 1/3 green reads q,
    // while red at 2/3 and blue at 0 read p.
    rgb[0] = _hueToRgb(p, q, h + 0.33333334f);
    rgb[1] = _hueToRgb(p, q, h);
    rgb[2] = _hueToRgb(p, q, h - 0.33333334f);
}

void getColorFromIntensity(float intensity, int /*mode*/, float colour[3]) {
    float x = intensity;
    if (x > 1.0f)
        x = 1.0f;
    if (x < 0.0f)
        x = 0.0f;
    // Both clamps above compare false for a NaN and let it through.
    if (std::isnan(x))
        x = 0.0f;  // a NaN would make the segment index undefined
    int j = static_cast<int>(x * 3.0f);
    // Intensity 1 gives j = 3, past the last segment; held at 2 it yields t = 1, the ramp's end
    // colour. For 0.5, j is 1 and t is 0.5, halfway from blue to red.
    if (j > 2)
        j = 2;
    const float t = (x - static_cast<float>(j) / 3.0f) * 3.0f;
    for (int c = 0; c < 3; ++c)
        colour[c] = intensityRamp[(j + 1) * 3 + c] * t + intensityRamp[j * 3 + c] * (1.0f - t);
}

void orderAscending(std::vector<int>& values, std::vector<int>& indices) {
    orderWithIndices<filestruct_A>(values, indices);
}

void orderAscending(std::vector<float>& values, std::vector<int>& indices) {
    orderWithIndices<filestruct_B>(values, indices);
}

void orderStrings(std::vector<std::string>& values, std::vector<int>& indices) {
    orderWithIndices<filestruct_C>(values, indices);
}

}  // namespace tt
