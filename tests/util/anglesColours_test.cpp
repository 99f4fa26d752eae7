/*
 * Compares the angle, colour, ordering and list functions in namespace tt with tables of expected
 * results. The tests share no state beyond the constant pi, so they can run in any order. Colour
 * conversion is checked in each direction by itself and then as a round trip over a grid. The
 * ordering tests look at values and indices together, because an index has to travel with its
 * value through the sort.
 */
#include "orlit/util/anglesColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const float pi = 3.14159265358979f;

TEST(AnglesColoursAngles, FoldAndSubtract) {
    struct Case {
        const char* what;
        float result, expected, tolerance;
    };
    // Folding removes whole turns so that the angle ends within half a turn of zero: 7 - 6.2831853
    // = 0.7168147, and 1100 - 3 * 400 = -100. A range of 0 means radians. Differences are folded
    // the same way: 0.1 - 6.2 = -6.1, and one turn more gives 0.1831853.
    const Case cases[] = {
        {"normalized 3pi/2", tt::getNormalizedAngle(1.5f * pi), -0.5f * pi, 1e-6f},
        {"normalized 7", tt::getNormalizedAngle(7.0f), 0.7168147f, 1e-6f},
        {"normalized -7", tt::getNormalizedAngle(-7.0f), -0.7168147f, 1e-6f},
        {"range 270/360", tt::getNormalizedAngle_range(270.0f, 360.0f), -90.0f, 1e-3f},
        // the full-turn constant lies above 2 pi: the ends of the range swap
        {"range 180/360", tt::getNormalizedAngle_range(180.0f, 360.0f), -180.0f, 1e-3f},
        {"range -180/360", tt::getNormalizedAngle_range(-180.0f, 360.0f), 180.0f, 1e-3f},
        {"range 7 radians", tt::getNormalizedAngle_range(7.0f, 0.0f), 0.7168147f, 1e-6f},
        {"range 1100 grad", tt::getNormalizedAngle_range(1100.0f, 400.0f), -100.0f, 1e-3f},
        {"minus 0.1, 6.2", tt::getAngleMinusAlpha(0.1f, 6.2f), 0.18318531f, 1e-5f},
        {"minus range 10, 350", tt::getAngleMinusAlpha_range(10.0f, 350.0f, 360.0f), 20.0f, 1e-3f},
        {"minus range 90, 270", tt::getAngleMinusAlpha_range(90.0f, 270.0f, 360.0f), 180.0f, 1e-3f},
        {"minus range radians", tt::getAngleMinusAlpha_range(0.1f, 6.2f, 0.0f), 0.18318531f, 1e-5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, c.result, c.tolerance) << c.what;
    // NaN compares unequal to everything, itself included, so it cannot go through the tolerance
    // check in the table.
    EXPECT_TRUE(std::isnan(tt::getNormalizedAngle(std::numeric_limits<float>::quiet_NaN())));
}

TEST(AnglesColoursColours, RgbAndHsl) {
    struct Case {
        float rgb[3];
        float hsl[3];
    };
    // Hue, saturation and lightness are all fractions of 1, so blue at 240 of 360 degrees is 2/3.
    // For the last row max is 0.9 and min 0.7: lightness 0.8, saturation 0.2 / (2 - 1.6) = 0.5,
    // hue (0.1 / 0.2) / 6 = 1/12. Greys have no hue, and 0 is expected for it.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0.5f}},
        {{0, 0, 1}, {2.0f / 3, 1, 0.5f}},
        {{1, 0, 1}, {5.0f / 6, 1, 0.5f}},
        {{0, 1, 0}, {1.0f / 3, 1, 0.5f}},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {{0.3f, 0.3f, 0.3f}, {0, 0, 0.3f}},
        {{0.9f, 0.8f, 0.7f}, {1.0f / 12, 0.5f, 0.8f}},  // light: saturation d / (2 - max - min)
    };
    // Each direction starts from the table and not from the other's output, so two errors that
    // cancel out still show.
    for (const Case& c : cases) {
        float hsl[3];
        tt::rgbToHsl(c.rgb, hsl);
        float rgb[3];
        tt::hslToRgb(c.hsl, rgb);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.hsl[i], hsl[i], 1e-5f) << "rgb " << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
            EXPECT_NEAR(c.rgb[i], rgb[i], 1e-5f) << "hsl " << c.hsl[0] << " " << c.hsl[1] << " " << c.hsl[2];
        }
    }
    // round trips over a grid of colours
    for (int r = 0; r <= 10; ++r)
        for (int g = 0; g <= 10; ++g)
            for (int b = 0; b <= 10; ++b) {
                // The grid holds 11 * 11 * 11 = 1331 colours, including black, white and the
                // greys, where max equals min.
                const float rgb[3] = {static_cast<float>(r) / 10.0f, static_cast<float>(g) / 10.0f,
                                      static_cast<float>(b) / 10.0f};
                float hsl[3], back[3];
                tt::rgbToHsl(rgb, hsl);
                tt::hslToRgb(hsl, back);
                for (int i = 0; i < 3; ++i)
                    ASSERT_NEAR(rgb[i], back[i], 2e-6f) << r << " " << g << " " << b;
            }
}

TEST(AnglesColoursColours, IntensityRamp) {
    struct Case {
        float x;
        float rgb[3];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ramp runs black, blue, red, yellow with a third of the range for each step, and inputs
    // outside 0 to 1 take the nearest end. At 0.5, halfway from blue to red, both channels are
    // 0.5.
    const Case cases[] = {
        {-1, {0, 0, 0}},       {0, {0, 0, 0}},           {1.0f / 3, {0, 0, 1}}, {0.5f, {0.5f, 0, 0.5f}},
        {2.0f / 3, {1, 0, 0}}, {5.0f / 6, {1, 0.5f, 0}}, {1, {1, 1, 0}},        {2, {1, 1, 0}},
        {nan, {0, 0, 0}},  // left open by the rules; counted as 0
    };
    for (const Case& c : cases) {
        // Both modes must give the same colours.
        for (int mode : {0, 7}) {
            // The 9s lie outside the colour range, so a channel that is left unwritten fails.
            float rgb[3] = {9, 9, 9};
            tt::getColorFromIntensity(c.x, mode, rgb);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(c.rgb[i], rgb[i], 1e-5f) << "x=" << c.x << " channel " << i;
        }
    }
}

TEST(AnglesColoursOrdering, ValuesWithTheirIndices) {
    std::vector<int> ints{3, 1, 2};
    std::vector<int> indices{0, 1, 2, 77};  // entries past the values stay
    tt::orderAscending(ints, indices);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ints);
    // The value 1 stood at position 1, 2 at position 2 and 3 at position 0.
    EXPECT_EQ((std::vector<int>{1, 2, 0, 77}), indices);

    std::vector<std::string> strings{"b", "a", "ab", "B"};
    indices = {0, 1, 2, 3};
    tt::orderStrings(strings, indices);
    // Strings order by character code, so "B" precedes "a", and a prefix precedes the longer
    // string.
    EXPECT_EQ((std::vector<std::string>{"B", "a", "ab", "b"}), strings);
    EXPECT_EQ((std::vector<int>{3, 1, 2, 0}), indices);

    // equal keys: any order among them, but every value keeps its own index
    std::vector<float> floats{2, 1, 2, 1, 0.5f};
    const std::vector<float> original = floats;
    indices = {0, 1, 2, 3, 4};
    tt::orderAscending(floats, indices);
    EXPECT_EQ((std::vector<float>{0.5f, 1, 1, 2, 2}), floats);
    // Either order of the indices 1 and 3 is right for the two 1s, so each index is followed back
    // to its original value.
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(original[indices[i]], floats[i]);

    // an index list shorter than the value list keeps its length
    ints = {5, 4, 3};
    indices = {0};
    tt::orderAscending(ints, indices);
    EXPECT_EQ((std::vector<int>{3, 4, 5}), ints);
    // The smallest value, 3, came from position 2, which had no index, and -1 marks that.
    EXPECT_EQ((std::vector<int>{-1}), indices);

    std::vector<int> none, noIndices{4};
    tt::orderAscending(none, noIndices);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ((std::vector<int>{4}), noIndices);
}

// NaN keys order after the numbers (the rules leave them open); many of them must not upset the sort.
TEST(AnglesColoursOrdering, NaNKeysAreSafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values;
    std::vector<int> indices;
    for (int i = 0; i < 1000; ++i) {
        // Every third key from 0 on is NaN, 334 of 1000. The other keys repeat after 101 steps, so
        // the sort also meets duplicates.
        values.push_back(i % 3 == 0 ? nan : static_cast<float>((i * 37) % 101));
        indices.push_back(i);
    }
    tt::orderAscending(values, indices);
    // Counts the leading numbers: 1000 - 334 = 666. The two loops below then check the order
    // before this point and that nothing but NaN follows it.
    std::size_t firstNan = 0;
    while (firstNan < values.size() && !std::isnan(values[firstNan]))
        ++firstNan;
    EXPECT_EQ(666u, firstNan);
    for (std::size_t i = 1; i < firstNan; ++i)
        EXPECT_LE(values[i - 1], values[i]);
    for (std::size_t i = firstNan; i < values.size(); ++i)
        EXPECT_TRUE(std::isnan(values[i]));
}

TEST(AnglesColoursLists, AppendThree) {
    std::vector<float> f{1};
    tt::addToFloatArray(&f, 2, 3, 4);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), f);
    std::vector<int> n;
    tt::addToIntArray(&n, 7, 8, 9);
    EXPECT_EQ((std::vector<int>{7, 8, 9}), n);
}

}  // namespace
