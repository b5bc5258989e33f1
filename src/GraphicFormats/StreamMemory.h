#pragma once
// The bytes behind an in-memory stream (StreamMemory), so that readers can decode from them in
// place instead of copying them out through Read first. It is declared with the streams.
#include "Platform/Streams.h"
