/// @file
/// The tt utility namespace in one include: number formatting and parsing, object names and words, key-value
/// texts, angles, colours and ordering, and the buffer scrambler.
///
/// Threads: any thread, at any time; the tt functions keep no state.
#pragma once

#include "orlit/util/anglesColours.h"
#include "orlit/util/keyValueText.h"
#include "orlit/util/lightEncoding.h"
#include "orlit/util/namesAndWords.h"
#include "orlit/util/numberFormat.h"
#include "orlit/util/numberParse.h"

/// @namespace tt
/// The host family's text and number utilities, as free functions without state.
///
/// Each header holds one kind; orlit/util/tt.h includes them all:
/// - orlit/util/numberFormat.h: numbers to display texts (getFString, getIString, FNb), ASCII with '.' as
///   the decimal point whatever the locale.
/// - orlit/util/numberParse.h: texts to numbers, lenient (stringToFloat) or strict (getValidInt,
///   getValidFloat, which write their output only on success), and clamping.
/// - orlit/util/namesAndWords.h: lines cut into words, and the object-naming rules ("Cube#2", "Cube2").
/// - orlit/util/keyValueText.h: nested "key {value}" texts, read and edited by key path.
/// - orlit/util/anglesColours.h: angles, colours, small lists and ordering.
/// - orlit/util/lightEncoding.h: in-place scramblers of byte buffers.
///
/// No function throws or prints; bad input gives an empty or neutral answer, or false. Several names also
/// exist as static members of CTTUtil (orlit/util/ttUtil.h), with other rules: each header says how they
/// differ.
///
/// Threads: any thread, at any time.
///
///   std::string text = tt::getFString(false, 2.5f, 2);  // "2.50"
///   int value = 0;
///   bool ok = tt::getValidInt("42", value);                // true, value == 42
