// The tt utility namespace in one include: number formatting and parsing, object names and words.
#pragma once

#include "util/namesAndWords.h"
#include "util/numberFormat.h"
#include "util/numberParse.h"
