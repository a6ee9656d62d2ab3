// The system's own facts for the choice of places (run/Places.h). Windows only.
#pragma once

#include "run/Places.h"

namespace zorn::run {

PlaceFacts SystemPlaceFacts();

}  // namespace zorn::run
