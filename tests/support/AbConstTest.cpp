/*
 * Checks the table of message texts and the look-up by code. Rows must ascend strictly by code,
 * and a look-up matches exactly: an unlisted code gives an empty text, not an error or a
 * neighbour's text.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/AbConst.h"

TEST(MessageTable, HasUniqueCodesInAscendingOrder) {
  std::set<int32_t> codes;
  for (int k = 0; k < AbMessageCount; ++k) {
    codes.insert(MessageTable[k].Code);
    if (k > 0) {
      EXPECT_LT(MessageTable[k - 1].Code, MessageTable[k].Code) << "row " << k;
    }
  }
  // The number is written out instead of taken from AbMessageCount, so adding or removing a row
  // has to be matched here.
  EXPECT_EQ(codes.size(), 146u);
}

TEST(MessageTable, GivesTheTextOfEachCode) {
  // Texts come back as stored, with placeholders such as %d unfilled.
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {1, "Cannot extract file - newer version required"},
      {9, "Process aborted by user"},
      {14, "Insert disk number %d of the spanned disk set"},
      {23, "Failed CRC Check"},
      {32, "Specify spanned image file # "},
      {38, "Error creating Log File"},
      {40, "BBS: request to read too many bytes [%d]"},
      {64, "Invalid file - not a cabinet file"},
      {84, "TabSlidingWindowStream.Seek: invalid new position"},
      {116, "Compression Ratio: %2.0f%%"},
      {135, "PKZip Archives (*.zip)|*.zip|Self Extracting Archives (*.exe)|*.exe|All Files (*.*)|*.*"},
      {141, "&Password"},
      {201, "VMS: invalid origin %d, should be 0, 1, 2"},
      {253, "Ratio (%)"},
      {291, "MSZip"},
      {310, " added "},
      {316, " logging "},
      {400, "Invalid Gzip"},
      {513, "Unhandled Entity"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageForCode(c.code), c.text) << "code " << c.code;
}

TEST(MessageTable, UnknownCodesGiveAnEmptyText) {
  // Covers gaps inside the range, such as 39 between 38 and 40, and codes outside it.
  for (int32_t code : {0, 39, 65, 99, 143, 207, 317, 512, -1, 100000})
    EXPECT_EQ(MessageForCode(code), "") << "code " << code;
}
