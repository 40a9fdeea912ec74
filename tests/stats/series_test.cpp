#include "stats/series.h"

#include <gtest/gtest.h>
