/// @file
/// Angles, colours and ordering: the numeric odds and ends of namespace tt.
///
/// Angles are single-precision radians unless a full turn in another unit is given; the trigonometry runs in
/// double precision and the result is converted to float at the end. The range variants use the full-turn
/// constant 6.28318530718 (2 pi to eleven decimals, slightly above 2 pi), so that in a unit of 360 an angle
/// of 180 folds to -180 and one of -180 to 180. Colours are three floats from 0 to 1: red, green, blue, or
/// hue, saturation, lightness with hue 0..1 around the whole circle (1/3 green, 2/3 blue).
///
/// No function keeps state or reports an error. NaN inputs give unspecified numbers but never undefined
/// behaviour: a NaN intensity counts as 0, NaN keys order after every number.
///
/// Threads: any thread, at any time; no state is kept.
#pragma once

#include <string>
#include <vector>

#include "orlit/orlitCoreExport.h"

namespace tt {

// ---- Lists ----------------------------------------------------------------------------------------------

/// Appends three floats, first to third.
ORLIT_CORE_EXPORT void addToFloatArray(std::vector<float>* list, float a, float b, float c);
/// Appends three ints, first to third.
ORLIT_CORE_EXPORT void addToIntArray(std::vector<int>* list, int a, int b, int c);

// ---- Angles ---------------------------------------------------------------------------------------------

/// Folds an angle into -pi..pi through atan2(sin, cos).
///   getNormalizedAngle(7.0f) == 0.7168147f (7 - 2 pi);   getNormalizedAngle(3 pi / 2) == -pi / 2
ORLIT_CORE_EXPORT float getNormalizedAngle(float angle);

/// Folds an angle given in a unit whose full turn is `fullTurn` into half a turn either side of zero;
/// a full turn of 0 means radians.   (270, 360) -> -90;   (180, 360) -> -180;   (-180, 360) -> 180
ORLIT_CORE_EXPORT float getNormalizedAngle_range(float angle, float fullTurn);

/// angle - alpha folded into -pi..pi, computed from sines and cosines without subtracting the angles.
///   getAngleMinusAlpha(0.1f, 6.2f) == 0.18319 (about)
ORLIT_CORE_EXPORT float getAngleMinusAlpha(float angle, float alpha);

/// angle - alpha within half a turn, in a unit whose full turn is `fullTurn` (0 means radians).
///   (10, 350, 360) -> 20;   (90, 270, 360) -> 180
ORLIT_CORE_EXPORT float getAngleMinusAlpha_range(float angle, float alpha, float fullTurn);

// ---- Colours --------------------------------------------------------------------------------------------

/// RGB to HSL in single precision.
///   (1, 0, 0) -> (0, 1, 0.5);   (0.5, 0.5, 0.5) -> (0, 0, 0.5)
ORLIT_CORE_EXPORT void rgbToHsl(const float rgb[3], float hsl[3]);

/// HSL to RGB in single precision.
///   (1/3, 1, 0.5) -> (0, 1, 0);   (0, 0, 0.3) -> (0.3, 0.3, 0.3)
ORLIT_CORE_EXPORT void hslToRgb(const float hsl[3], float rgb[3]);

/// One colour channel of the HSL conversion, for the hue `t` (taken modulo one turn once in each direction).
ORLIT_CORE_EXPORT float _hueToRgb(float p, float q, float t);

/// The colour of an intensity on the ramp black, blue, red, yellow (at 0, 1/3, 2/3 and 1), blended linearly
/// between them; the intensity is clamped to 0..1 and `mode` is not read.   0.5 -> (0.5, 0, 0.5)
ORLIT_CORE_EXPORT void getColorFromIntensity(float intensity, int mode, float colour[3]);

// ---- Ordering -------------------------------------------------------------------------------------------

/// Sorts `values` ascending and reorders `indices` with them: the pair (values[i], indices[i]) moves as one.
/// Entries of `indices` beyond the length of `values` stay as they are; an index list shorter than the value
/// list lends the index -1 to the values without one, and only its own entries are written back. Equal keys
/// come out in no defined order. Strings order byte by byte (a prefix first, upper case before lower case).
///   values 3, 1, 2 with indices 0, 1, 2 -> 1, 2, 3 and 1, 2, 0
ORLIT_CORE_EXPORT void orderAscending(std::vector<int>& values, std::vector<int>& indices);
/// Sorts float `values` ascending and reorders `indices` with them, as the int form does.
ORLIT_CORE_EXPORT void orderAscending(std::vector<float>& values, std::vector<int>& indices);
/// Sorts string `values` byte by byte and reorders `indices` with them, as orderAscending does.
ORLIT_CORE_EXPORT void orderStrings(std::vector<std::string>& values, std::vector<int>& indices);

}  // namespace tt
