/// @file
/// Number to text, in namespace tt.
///
/// Integers, floats and doubles become display texts: fixed and exponent notation with an optional explicit
/// plus sign, angles shown in degrees, zero-filled fields whose decimal count grows by itself for small
/// values, and the convention by which the largest finite float (FLT_MAX, 3.40282347e+38) stands for plus
/// infinity and its negative for minus infinity. Every text is ASCII with '.' as the decimal point and no
/// digit grouping, whatever the process locale (C library, C++ global locale or Qt default locale). None of
/// these functions fails; NaN and infinities come out as the underlying facility writes them ("nan", "inf").
///
/// Threads: any thread, at any time; no state is kept.
#pragma once

#include <string>

#include "orlit/orlitCoreExport.h"

namespace tt {

/// Exponent notation with QString::arg: one digit before the point, `decimals` decimals (a negative count
/// means 6), 'e', the exponent's sign and at least two exponent digits. With showPlus a value >= 0 (zero too,
/// NaN not) gets a leading '+'.
///   getEString(false, 12.5f, 3) == "1.250e+01"
ORLIT_CORE_EXPORT std::string getEString(bool showPlus, float value, int decimals);

/// Fixed notation with QString::arg, `decimals` decimals (a negative count means 6); plus sign as getEString.
///   getFString(true, 0.0f, 2) == "+0.00";  getFString(true, -1.5f, 1) == "-1.5"
ORLIT_CORE_EXPORT std::string getFString(bool showPlus, float value, int decimals);
/// Fixed notation of a double, as getFString.
///   getDString(false, 0.25, 3) == "0.250"
ORLIT_CORE_EXPORT std::string getDString(bool showPlus, double value, int decimals);

/// The angle in radians times 57.29578 (in single precision), then getEString.
ORLIT_CORE_EXPORT std::string getAngleEString(bool showPlus, float angleInRadians, int decimals);
/// The angle in radians times 57.29578 (in single precision), then getFString.
///   getAngleFString(false, 3.14159274f, 1) == "180.0"
ORLIT_CORE_EXPORT std::string getAngleFString(bool showPlus, float angleInRadians, int decimals);

/// Decimal integer; with showPlus a value >= 0 gets a leading '+'.
///   getIString(true, 0) == "+0";  getIString(true, -3) == "-3"
ORLIT_CORE_EXPORT std::string getIString(bool showPlus, int value);
/// Decimal integer without a plus sign, as getIString(false, value).
ORLIT_CORE_EXPORT std::string intToString(int value);

/// "Infinity" for FLT_MAX, "-Infinity" for -FLT_MAX, else exponent notation with 4 decimals. When negative
/// values are not ordinary, every negative value means "no limit" and gives "Infinity".
///   floatToEInfString(-1.0f, false) == "Infinity";  floatToEInfString(-1.0f, true) == "-1.0000e+00"
ORLIT_CORE_EXPORT std::string floatToEInfString(float value, bool negativeValuesAreOrdinary);

/// How many decimals show the first significant digit of the value and, when it is not zero, the digit
/// after it (for a magnitude of 1 or more the units digit is the first significant one), at most
/// `largestCount`. Computed in single precision, rounding after every multiplication by ten, so results near
/// powers of ten follow float arithmetic. 0 gives -1; a largestCount of 0 or less is returned unchanged for
/// any other value; NaN gives largestCount. Very large magnitudes have no fractional digits and give 0.
///   getDecimalPos(0.05f, 3) == 2;  getDecimalPos(12.34f, 3) == 1;  getDecimalPos(0.01f, 3) == 3
ORLIT_CORE_EXPORT int getDecimalPos(float value, int largestCount);

/// Zero-filled fixed notation with automatic extra decimals, as the printf directive "%#0W.Df" ("%+#0W.Df"
/// with showPlus) would write it: D is the larger of `decimals` and getDecimalPos(value, 2 * decimals), and
/// W = extraWidth + D + 2. The point is always written, also when D is 0. A negative `decimals` counts as 0
/// and a negative W as 0 (no padding), so the directive stays valid. NaN and infinities are zero-filled after
/// their sign as boost::format fills them ("000nan", "+0nan", "-000inf"). Any width and decimal count is
/// safe on any thread: long texts are built on the heap, never in stack memory as large as the field (a
/// width of 10^7 makes a text of 10^7 bytes, nothing more).
///   FNb(0, 0.0012f, 2, false) == "0.0012";  FNb(2, -3.14159f, 2, false) == "-03.14"
///   FNb(3, 1.5f, 2, true) == "+001.50";     FNb(0, 2.0f, 0, false) == "2."
ORLIT_CORE_EXPORT std::string FNb(int extraWidth, float value, int decimals, bool showPlus);

/// "%f": fixed notation with six decimals.
///   FNb(1.5f) == "1.500000"
ORLIT_CORE_EXPORT std::string FNb(float value);
/// "%f" of a double: fixed notation with six decimals.
ORLIT_CORE_EXPORT std::string FNb(double value);

/// "%#0Wi" ("%+#0Wi" with showPlus): zero-filled to `width` characters, the sign included. A width of 0 (or
/// a negative one) gives the plain number. Any width is safe on any thread, as for the float form above.
///   FNb(3, 7, false) == "007";  FNb(3, -7, false) == "-07";  FNb(3, 7, true) == "+07";
///   FNb(0, 42, false) == "42"
ORLIT_CORE_EXPORT std::string FNb(int width, int value, bool showPlus);

/// "%i": a plain decimal integer.
ORLIT_CORE_EXPORT std::string FNb(int value);

/// Converts between internal floats and user units with the factor of the wanted direction, leaving the
/// infinity markers FLT_MAX and -FLT_MAX untouched; with negativeValuesPassUnchanged every negative value is
/// returned as it is. NaN stays NaN.
///   floatToUserFloat(-2.0f, 10.0f, true) == -2.0f;  floatToUserFloat(-2.0f, 10.0f, false) == -20.0f
ORLIT_CORE_EXPORT float floatToUserFloat(float value, float factor, bool negativeValuesPassUnchanged);
/// The same computation as floatToUserFloat, named for the other direction.
ORLIT_CORE_EXPORT float userFloatToFloat(float value, float factor, bool negativeValuesPassUnchanged);

}  // namespace tt
