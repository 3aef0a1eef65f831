/*
 * Checks a single byte of the request frame for block 1.
 */
#include "LinkFrames.h"
#include "TestSupport.h"
TEST(LinkFrames, Placeholder) { EXPECT_EQ(MakeRequest(1)[5], 0xFE); }
