// AES entries ask for passwords as the traditional cipher's entries do: the
// same questions, the same number of tries, for the same 7-Zip archive
// encrypted either way. Run on Linux (libcrypto) and under Wine (CNG).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "platform/Stream.h"
#include "support/AbExcept.h"

namespace {

constexpr const char* kRight = "fixture-pw";
constexpr int64_t kFirstEntrySize = 307200;  // bash300k.bin, deflated

struct Dialogue {
  int RightAnswerAt;  // the question whose answer is the right password (0: never)
  uint8_t Retries;
};

struct Outcome {
  bool Succeeded = false;
  int Questions = 0;
};

Outcome ExtractFirstEntry(const std::string& fixture, const Dialogue& dialogue) {
  TFileStream file(std::string(ORVADE_FIXTURES_DIR) + "/generated/7zip/" + fixture, fmOpenRead | fmShareDenyNone);
  TAbZipArchive archive(&file, fixture);
  archive.Load();
  archive.SetPassword("wrong");
  archive.SetPasswordRetries(dialogue.Retries);
  Outcome outcome;
  archive.OnNeedPassword = [&](TAbArchive*, std::string& answer) {
    ++outcome.Questions;
    if (outcome.Questions == dialogue.RightAnswerAt) answer = kRight;
  };
  TMemoryStream out;
  try {
    ExtractZipItemToStream(&archive, archive.ItemAt(0), &out);
    outcome.Succeeded = out.Size() == kFirstEntrySize;
  } catch (const EAbZipInvalidPassword&) {}
  return outcome;
}

class AesPasswordDialogue : public testing::TestWithParam<Dialogue> {};

TEST_P(AesPasswordDialogue, AsksAsTheTraditionalCipherAsks) {
  const Outcome traditional = ExtractFirstEntry("7z-zipcrypto-deflate.zip", GetParam());
  for (const char* fixture : {"7z-aes256-deflate.zip", "7z-aes128-deflate.zip"}) {
    SCOPED_TRACE(fixture);
    const Outcome aes = ExtractFirstEntry(fixture, GetParam());
    EXPECT_EQ(aes.Succeeded, traditional.Succeeded);
    EXPECT_EQ(aes.Questions, traditional.Questions);
  }
  // The right password on an early enough question is taken.
  if (GetParam().RightAnswerAt >= 1 && GetParam().RightAnswerAt < GetParam().Retries) {
    EXPECT_TRUE(traditional.Succeeded);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, AesPasswordDialogue,
                         testing::Values(Dialogue{1, 3}, Dialogue{2, 3}, Dialogue{3, 3}, Dialogue{0, 3}, Dialogue{0, 0},
                                         Dialogue{1, 1}),
                         [](const testing::TestParamInfo<Dialogue>& info) {
                           return "answer" + std::to_string(info.param.RightAnswerAt) + "_retries" +
                                  std::to_string(info.param.Retries);
                         });

}  // namespace
