// Placeholder until the display command lands.
#include "main/commands.h"

void DisplayContours() {}
