/*
 * Checks how a question reaches the installed message box handler and what comes back. One handler
 * serves the whole process: installing one returns the one before it, and each test puts that back
 * at its end. AskMessageBox passes its text, caption and buttons on and returns the handler's
 * answer. With no handler, outside Windows, or with one that throws, the answer is Cancel.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/MessageBox.h"

#ifndef _WIN32
// Windows shows its own box instead (tests/windows/SystemMessageBoxTest.cpp).
TEST(MessageBox, WithoutAHandlerTheAnswerIsCancel) {
  const TMessageBoxHandler previous = InstallMessageBoxHandler({});
  EXPECT_EQ(AskMessageBox("Insert floppy", "Insert floppy", TMessageBoxButtons::OkCancel), TMessageBoxAnswer::Cancel);
  InstallMessageBoxHandler(previous);
}
#endif

TEST(MessageBox, TheInstalledHandlerAnswersAndCanBeReplaced) {
  std::string seenText, seenCaption;
  // Starts as Ok so that the later check for OkCancel proves the value was passed on.
  TMessageBoxButtons seenButtons = TMessageBoxButtons::Ok;
  // The handler refers to local variables of this test, so it must not stay installed after the
  // test ends.
  const TMessageBoxHandler previous =
      InstallMessageBoxHandler([&](const std::string& text, const std::string& caption, TMessageBoxButtons buttons) {
        seenText = text;
        seenCaption = caption;
        seenButtons = buttons;
        return TMessageBoxAnswer::Ok;
      });
  EXPECT_EQ(
      AskMessageBox("Insert disk number 2 of the spanned disk set", "Insert floppy", TMessageBoxButtons::OkCancel),
      TMessageBoxAnswer::Ok);
  EXPECT_EQ(seenText, "Insert disk number 2 of the spanned disk set");
  EXPECT_EQ(seenCaption, "Insert floppy");
  EXPECT_EQ(seenButtons, TMessageBoxButtons::OkCancel);

  // A failing handler counts as Cancel.
  const TMessageBoxHandler mine =
      InstallMessageBoxHandler([](const std::string&, const std::string&, TMessageBoxButtons) -> TMessageBoxAnswer {
        throw std::runtime_error("no terminal");
      });
  // Replacing a handler hands back the one installed above, which is not empty.
  EXPECT_TRUE(static_cast<bool>(mine));
  EXPECT_EQ(AskMessageBox("t", "c", TMessageBoxButtons::Ok), TMessageBoxAnswer::Cancel);

  InstallMessageBoxHandler(previous);
}
