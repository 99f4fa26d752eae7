/// @file
/// Text to number, and clamping, in namespace tt.
///
/// Two kinds of parsers live here. The lenient ones (stringToFloat, stringToInt) take a zero-terminated text
/// as a user typed it, allow white space around the number (always '.' as the decimal point, whatever the
/// locale) and always store a value. stringToFloat also knows the infinity words that floatToEInfString
/// writes. The strict ones (getValidFloat, getValidInt) take a text from a file or a server answer, accept it
/// only when the whole text is one number in the C stream syntax, and write their output only on success, so
/// a default set beforehand survives bad text. No function here throws or prints, and none depends on the
/// process locale (C library, C++ global locale or Qt default locale).
///
/// The clamping functions take the lower bound first, then the upper bound, then the value (or where it
/// lies). The value is first limited by the upper bound, then by the lower bound, so a lower bound above the
/// upper bound wins. Float and double forms use ordered comparisons: a NaN value stays NaN, and a NaN bound
/// has no effect. The in-place forms write only when the value changes.
///
/// Threads: any thread, at any time; no state is kept.
#pragma once

#include <string>

#include "orlit/orlitCoreExport.h"

namespace tt {

/// Reads a user's number. Leading spaces (code 32) are skipped when looking for the infinity words "inf",
/// "+inf" and "-inf", which are compared without regard to case against the first three characters only
/// (four after a sign), so "Infinity", "-INF" and "infx" are infinity words too. Anything else is read whole:
/// white space around it is dropped (Unicode's, as QString::trimmed drops it), then "inf", "+inf" and "-inf"
/// are infinities and "nan" is NaN (in any case), and anything else must be one decimal number (an optional
/// sign, digits with at most one '.', an optional exponent), rounded to the nearest float. A number that
/// rounds beyond FLT_MAX is refused and stores an infinity of its sign; one that rounds to FLT_MAX is
/// FLT_MAX; one that is not zero yet rounds to zero is refused and stores 0; other refusals store 0. The
/// answer is the same with every Qt.
/// With negativeValuesAllowed: "inf"/"+inf" store FLT_MAX, "-inf" stores -FLT_MAX.
/// Without it: "inf"/"+inf" store -1 when infinityIsMinusOne is set, else FLT_MAX; "-inf" stores 0; a
/// negative number stores 0 (and still counts as a number). A null pointer reads as an empty text.
///   stringToFloat("-2.5", v, false, false) == true, v == 0.0f
///   stringToFloat("   Infinity", v, true, false) == true, v == FLT_MAX
///   stringToFloat("in", v, true, false) == false, v == 0.0f
///   stringToFloat("3.40282347e+38", v, true, false) == true, v == FLT_MAX
///   stringToFloat("3.4028236e38", v, true, false) == false, v == +infinity
ORLIT_CORE_EXPORT bool stringToFloat(const char* text, float& value, bool negativeValuesAllowed,
                                     bool infinityIsMinusOne);

/// Reads a decimal integer with QString::toInt (surrounding white space allowed) and stores the result in
/// every case: 0 when the text is not an integer or does not fit an int. A null pointer reads as empty.
///   stringToInt(" 12 ", v) == true, v == 12;  stringToInt("1.0", v) == false, v == 0
ORLIT_CORE_EXPORT bool stringToInt(const char* text, int& value);

/// Accepts exactly one float in the C stream syntax: an optional sign, digits with at most one decimal point,
/// an optional exponent ('e' or 'E', optional sign, digits), nothing before or after (no spaces). Also "nan"
/// (optionally followed by a part in parentheses), "inf" and "infinity", in any case and with an optional
/// sign. A value beyond the float range fails; one too small for a float reads as a zero of its sign.
/// Writes value only on success.
///   getValidFloat("-2e3", v) == true, v == -2000.0f;  getValidFloat("1.5e", v) == false
ORLIT_CORE_EXPORT bool getValidFloat(const std::string& text, float& value);

/// Accepts exactly one int: an optional '+' or '-', then one or more decimal digits (leading zeros allowed),
/// and nothing else, within -2147483648..2147483647. Writes value only on success.
///   getValidInt("+42", v) == true, v == 42;  getValidInt(" 42", v) == false (v unchanged)
ORLIT_CORE_EXPORT bool getValidInt(const std::string& text, int& value);

/// The value clamped to lower..upper: limited by the upper bound first, then by the lower one.
///   getLimitedInt(0, 10, 15) == 10;  getLimitedInt(10, 0, 5) == 10
ORLIT_CORE_EXPORT int getLimitedInt(int lower, int upper, int value);
/// The float clamped to lower..upper, as getLimitedInt; a NaN value stays NaN.
ORLIT_CORE_EXPORT float getLimitedFloat(float lower, float upper, float value);
/// The double clamped to lower..upper, as getLimitedInt; a NaN value stays NaN.
ORLIT_CORE_EXPORT double getLimitedDouble(double lower, double upper, double value);

/// Clamps `value` in place, writing it only when it changes.
ORLIT_CORE_EXPORT void limitValue(int lower, int upper, int& value);
/// Limits the one int at the pointer.
ORLIT_CORE_EXPORT void limitValue(int lower, int upper, int* value);
/// Clamps the float `value` in place, writing it only when it changes; a NaN value stays.
ORLIT_CORE_EXPORT void limitValue(float lower, float upper, float& value);
/// Clamps the double `value` in place, writing it only when it changes; a NaN value stays.
ORLIT_CORE_EXPORT void limitDoubleValue(double lower, double upper, double& value);
/// Limits the two consecutive floats at the pointer, one after the other.
///   float p[2] = {2, -1}; limitValue(0.0f, 1.0f, p);  // p == {1, 0}
ORLIT_CORE_EXPORT void limitValue(float lower, float upper, float* values);
/// Limits the three consecutive floats at the pointer.
ORLIT_CORE_EXPORT void limit3ArrayValue(float lower, float upper, float* values);

}  // namespace tt
