// The tt utility namespace in one include: number formatting and parsing, object names and words, key-value
// texts, angles, colours and ordering, and the buffer scrambler.
#pragma once

#include "util/anglesColours.h"
#include "util/keyValueText.h"
#include "util/lightEncoding.h"
#include "util/namesAndWords.h"
#include "util/numberFormat.h"
#include "util/numberParse.h"
