#pragma once
// The placeholder's bits live with the animator logic, which draws it for the window and for
// exported frames alike.
#include "FormMain/PlaceholderBits.h"
