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
