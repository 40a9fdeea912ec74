// Placeholder until the grid file lands.
#include "main/gridfile.h"
