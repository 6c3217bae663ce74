// Fixture of the shape check: headers that include each other.
#pragma once

#include "circle_b.h"
