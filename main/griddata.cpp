// Placeholder until the gridding run lands.
#include "main/commands.h"

void GridData() {}
