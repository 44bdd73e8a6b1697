#include "common/ImageAI/StoragedAIImage.h"

#include <gtest/gtest.h>

#include "Base/BVException.h"

TEST(StoragedAIImageTest, MD5HexOfStringIsUpperCaseHexAndEmptyForEmptyText) {
  EXPECT_EQ(MD5HexOfString("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(MD5HexOfString(""), "");
}

TEST(StoragedAIImageTest, LookupFailsLoudlyWhileTheCacheIsNotAvailable) {
  EXPECT_THROW(StoragedAIImage::Instance().GetFrame(nullptr, "model", "KEY", ValueKey(0.0)), BVException);
}
