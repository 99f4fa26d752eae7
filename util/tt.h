// The tt utility namespace in one include: number formatting and parsing, names and words.
#pragma once

#include "util/numberFormat.h"
#include "util/numberParse.h"
