/*
 * Defines the scratch text buffer that token lookups share.
 */
#include "basic/scratch.h"

char ScratchText[kScratchTextSize];
