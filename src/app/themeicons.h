#pragma once

// The icon table lives with the foundation so that every window of the program finds its
// pictures the same way; the main window's files include it from here.
#include "foundation/themeicons.h"
