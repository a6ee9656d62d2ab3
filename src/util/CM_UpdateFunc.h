// The utility unit CM_UpdateFunc: the free routines the installer window calls.
#pragma once

#include "util/Unpack.h"
