// The engine's questions on Windows when no front end installed a handler:
// they go to a task-modal MessageBoxA. A recording call stands in for the real
// box, which would wait for a click (or, under Wine without a display, fail).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/SystemMessageBox.h"

namespace {

struct ShownBox {
  std::string text;
  std::string caption;
  unsigned style = 0;
};

std::vector<ShownBox> shownBoxes;
int pressedButton = IDOK;

int RecordingBox(const char* text, const char* caption, unsigned style) {
  shownBoxes.push_back({text, caption, style});
  return pressedButton;
}

// Installs the recording box and removes any handler for one test; restores both.
class SystemBox : public ::testing::Test {
protected:
  void SetUp() override {
    shownBoxes.clear();
    pressedButton = IDOK;
    previousCall_ = ReplaceSystemMessageBoxCall(RecordingBox);
    previousHandler_ = InstallMessageBoxHandler({});
  }
  void TearDown() override {
    ReplaceSystemMessageBoxCall(previousCall_);
    InstallMessageBoxHandler(previousHandler_);
  }

private:
  TSystemMessageBoxCall previousCall_ = nullptr;
  TMessageBoxHandler previousHandler_;
};

TEST_F(SystemBox, WithoutAHandlerTheQuestionIsATaskModalMessageBox) {
  struct Case {
    TMessageBoxButtons buttons;
    int pressed;
    unsigned style;
    TMessageBoxAnswer answer;
  };
  const Case cases[] = {
      {TMessageBoxButtons::OkCancel, IDOK, MB_OKCANCEL | MB_TASKMODAL, TMessageBoxAnswer::Ok},
      {TMessageBoxButtons::OkCancel, IDCANCEL, MB_OKCANCEL | MB_TASKMODAL, TMessageBoxAnswer::Cancel},
      // The box could not be shown (MessageBoxA returns 0, or -1 under Wine
      // without a display): nobody said OK.
      {TMessageBoxButtons::OkCancel, 0, MB_OKCANCEL | MB_TASKMODAL, TMessageBoxAnswer::Cancel},
      {TMessageBoxButtons::OkCancel, -1, MB_OKCANCEL | MB_TASKMODAL, TMessageBoxAnswer::Cancel},
      {TMessageBoxButtons::Ok, IDOK, MB_OK | MB_TASKMODAL, TMessageBoxAnswer::Ok},
      {TMessageBoxButtons::Ok, 0, MB_OK | MB_TASKMODAL, TMessageBoxAnswer::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pressed " << c.pressed << ", style " << c.style);
    shownBoxes.clear();
    pressedButton = c.pressed;
    EXPECT_EQ(AskMessageBox("Insert span number 2 of the spanned file set", "Image file name", c.buttons), c.answer);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, "Insert span number 2 of the spanned file set");
    EXPECT_EQ(shownBoxes[0].caption, "Image file name");
    EXPECT_EQ(shownBoxes[0].style, c.style);
  }
}

TEST_F(SystemBox, AnInstalledHandlerIsAskedInsteadOfTheSystem) {
  InstallMessageBoxHandler(
      [](const std::string&, const std::string&, TMessageBoxButtons) { return TMessageBoxAnswer::Ok; });
  pressedButton = IDCANCEL;
  EXPECT_EQ(AskMessageBox("t", "c", TMessageBoxButtons::OkCancel), TMessageBoxAnswer::Ok);
  EXPECT_TRUE(shownBoxes.empty());
  // Removing the handler gives the question back to the system's box.
  InstallMessageBoxHandler({});
  EXPECT_EQ(AskMessageBox("t", "c", TMessageBoxButtons::OkCancel), TMessageBoxAnswer::Cancel);
  EXPECT_EQ(shownBoxes.size(), 1u);
}

TEST_F(SystemBox, TheArchiveAsksForDisksWithItsOwnTexts) {
  TMemoryStream stream;
  TAbZipArchive archive(&stream, "A:\\set.zip");
  struct Case {
    const char* what;
    void (*ask)(TAbZipArchive&, bool&);
    const char* text;
  };
  const Case cases[] = {
      {"last disk", [](TAbZipArchive& a, bool& abort) { a.RequestLastDisk(abort); },
       "Insert the last disk in the spanned disk set"},
      {"disk 3", [](TAbZipArchive& a, bool& abort) { a.RequestNthDisk(3, abort); },
       "Insert disk number 3 of the spanned disk set"},
      {"empty disk", [](TAbZipArchive& a, bool& abort) { a.RequestEmptyDisk(abort); }, "Insert a blank floppy disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int pressed : {IDOK, IDCANCEL}) {
      shownBoxes.clear();
      pressedButton = pressed;
      bool abort = pressed == IDOK;  // the request must set it either way
      c.ask(archive, abort);
      EXPECT_EQ(abort, pressed == IDCANCEL);
      ASSERT_EQ(shownBoxes.size(), 1u);
      EXPECT_EQ(shownBoxes[0].text, c.text);
      EXPECT_EQ(shownBoxes[0].caption, "Insert floppy");
      EXPECT_EQ(shownBoxes[0].style, static_cast<unsigned>(MB_OKCANCEL | MB_TASKMODAL));
    }
  }
}

}  // namespace
