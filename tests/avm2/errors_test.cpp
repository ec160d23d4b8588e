// Numbered error messages: the details land in their places and the codes
// and classes come from the one table.
#include <gtest/gtest.h>

#include "avm2/errors.h"

using namespace brelvin::avm2;

TEST(ErrorMessages, DetailsFillTheirPlacesInOrder) {
  struct Case {
    ErrorCode error;
    std::initializer_list<std::string_view> details;
    const char* expected;
  };
  const Case cases[] = {
      {ErrorCode::NullReference, {}, "Error #1009: Cannot access a property or method of a null object reference."},
      {ErrorCode::ArgumentCount, {"2", "0"}, "Error #1063: Argument count mismatch. Expected 2, got 0."},
      {ErrorCode::DigitsOutOfRange, {"Number.toFixed", "0", "20"}, "Error #1002: Number.toFixed has a range of 0 to 20."},
      {ErrorCode::IndexBeyondLength, {"5", "3"}, "Error #1125: The index 5 is out of range 3."},
      // A detail missing leaves its place empty rather than reading past the list.
      {ErrorCode::NotDefined, {}, "Error #1065: Variable  is not defined."},
  };
  for (const Case& c : cases) EXPECT_EQ(error_message(c.error, c.details), c.expected);
  EXPECT_EQ(error_info(ErrorCode::EndOfFile).code, 2030);
  EXPECT_STREQ(error_info(ErrorCode::EndOfFile).cls, "flash.errors.EOFError");
}
