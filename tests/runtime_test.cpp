#include <gtest/gtest.h>
#include "platform/stage.hpp"
TEST(Placeholder, Builds) { EXPECT_EQ(gk::formatNumber(0.1 + 0.2), "0.30000000000000004"); }
