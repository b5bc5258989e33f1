// The message table is header-only; this unit exists so the folder builds its own library.
#include "GraphicStrings.h"
