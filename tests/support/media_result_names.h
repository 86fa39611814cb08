// MediaResult codes compared by name: a failure reads "is MEDIA_ERR_FILE,
// expected MEDIA_OK", not two decimal numbers. MediaResult is a plain int,
// so GoogleTest cannot pick a printer by its type.
#pragma once

#include "media/media_context.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

inline std::string mediaResultText(MediaResult result) {
    return std::string(mediaResultName(result)) + " (" + std::to_string(result) + ")";
}

inline testing::AssertionResult sameMediaResult(const char* expectedText, const char* actualText,
                                                MediaResult expected, MediaResult actual) {
    if (expected == actual)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actualText << " is " << mediaResultText(actual) << ", expected "
                                       << mediaResultText(expected) << " (" << expectedText << ")";
}

} // namespace testsupport

#define EXPECT_MEDIA(expected, actual) EXPECT_PRED_FORMAT2(::testsupport::sameMediaResult, expected, actual)
#define ASSERT_MEDIA(expected, actual) ASSERT_PRED_FORMAT2(::testsupport::sameMediaResult, expected, actual)
