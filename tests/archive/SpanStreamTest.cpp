// The span stream: reading and seeking inside one volume and across volumes,
// volume requests and their refusal, and the writer's cutting into volumes.
#include <gtest/gtest.h>

#include <filesystem>

#include "ArchiveTestSupport.h"
#include "platform/MessageBox.h"
#include "tests/common/Assertions.h"

namespace fs = std::filesystem;

namespace {

using testcommon::ThrowsWithMessage;

constexpr uint16_t ReadShared = fmOpenRead | fmShareDenyNone;

// The three volumes differ in both letter and length (1000 a, 500 b, 300 c), so a count or a
// single byte tells which volume a read came from. GoogleTest builds the fixture anew for each
// test, so every test starts with whole files and an empty requests_.
class SpanStream : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(dir_ / "v0", std::string(1000, 'a'));
    WriteFile(dir_ / "v1", std::string(500, 'b'));
    WriteFile(dir_ / "v2", std::string(300, 'c'));
  }
  // Volume N of the local set is the file vN.
  void NameVolumes(TAbSpanStream& stream) {
    // The handler captures the fixture, so the stream must not outlive the test body. It leaves
    // the abort flag as it came and notes every image number in order.
    stream.OnVolumeRequest = [this](TAbSpanStream*, int image, std::string& name, bool&) {
      requests_.push_back(image);
      name = dir_ / ("v" + std::to_string(image));
    };
  }
  TempFolder dir_{"archive", HostSeparators};
  // Compared as a whole list, so a test that loops over cases clears it at the start of each one.
  std::vector<int> requests_;
};

}  // namespace

TEST_F(SpanStream, NamesWithoutAFullPathAreRefused) {
  for (const std::string name : {"v0", "sub/v0", ""}) {
    // The constructor itself refuses the name, so no stream exists afterwards. The code 0 is
    // checked along with the text.
    EXPECT_TRUE(ThrowsWithMessage<EAbException>([&] { TAbSpanStream stream(name, 0, mkLocal, ReadShared); },
                                                "Full Path Required",
                                                [&](const EAbException& e) { EXPECT_EQ(e.ErrorCode, 0); }))
        << name;
  }
}

TEST_F(SpanStream, ReadingStopsAtTheEndWithoutAHandler) {
  TAbSpanStream stream(dir_ / "v0", 0, mkLocal, ReadShared);
  EXPECT_EQ(stream.Direction(), sdReading);
  EXPECT_EQ(stream.Size(), 1000);
  char buffer[2000];
  stream.Seek(900, soFromBeginning);
  // 1000 bytes are asked for at 900 in a volume of 1000, so 100 come back. The next read starts at
  // the end and gives 0 instead of raising, because nobody can name another volume.
  EXPECT_EQ(stream.Read(buffer, 1000), 100);
  EXPECT_EQ(stream.Read(buffer, 1000), 0);
  // Seeks outside the volume do not move.
  EXPECT_EQ(stream.Seek(2000, soFromBeginning), 1000);
  // The answer is the position left by the last read, 1000, and not the nearest valid offset.
  // Compare the test that ignores volumes, where the same kind of seek stops at 0.
  EXPECT_EQ(stream.Seek(-5, soFromBeginning), 1000);
  EXPECT_EQ(stream.Seek(-10, soFromEnd), 990);
}

TEST_F(SpanStream, ReadAtTheEndOfAVolumeMovesToTheNextOne) {
  struct Case {
    TAbMediaKind kind;
    int firstImage;
  };
  // Removable disks are numbered from 1, local image files from 0.
  for (const Case& c : {Case{mkLocal, 1}, Case{mkRemovable, 2}}) {
    requests_.clear();
    TAbSpanStream stream(dir_ / "v0", 0, c.kind, ReadShared);
    // The file is chosen by how many requests came before, not by the image number, because the
    // two media kinds number the same volumes differently: 1 and 2 for local files, 2 and 3 for
    // removable disks.
    stream.OnVolumeRequest = [this](TAbSpanStream*, int image, std::string& name, bool&) {
      requests_.push_back(image);
      name = dir_ / (requests_.size() == 1 ? "v1" : "v2");
    };
    char buffer[2000];
    stream.Seek(900, soFromBeginning);
    EXPECT_EQ(stream.Read(buffer, 1000), 100);  // a read never crosses a volume
    EXPECT_TRUE(requests_.empty());
    EXPECT_FALSE(stream.MovedByItself());
    // The position is now 1000, the end of v0, so this read first asks for the next volume and
    // then gives all 500 bytes of it.
    EXPECT_EQ(stream.Read(buffer, 1000), 500);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(stream.Read(buffer, 1000), 300);
    EXPECT_EQ(buffer[299], 'c');
    EXPECT_EQ(requests_, (std::vector<int>{c.firstImage, c.firstImage + 1}));
    EXPECT_TRUE(stream.MovedByItself());
    // The stream's own number counts from 0 for both kinds: the removable case asked for image 3
    // and still stands on volume 2.
    EXPECT_EQ(stream.VolumeNumber(), 2);
    EXPECT_EQ(stream.VolumeFileName(), dir_ / "v2");
  }
}

TEST_F(SpanStream, WholeReadsGoOnIntoTheNextVolumes) {
  TAbSpanStream stream(dir_ / "v0", 0, mkLocal, ReadShared);
  NameVolumes(stream);
  char buffer[700];
  stream.Seek(900, soFromBeginning);
  // The 700 bytes take 100 from v0, all 500 of v1 and the first 100 of v2, so one call makes two
  // volume requests.
  ASSERT_EQ(stream.ReadFully(buffer, 700), 700);
  EXPECT_EQ(std::string(buffer, 700), std::string(100, 'a') + std::string(500, 'b') + std::string(100, 'c'));
  EXPECT_EQ(requests_, (std::vector<int>{1, 2}));
  // The position is counted inside the open volume: 100 in v2, not 1600 in the whole set.
  EXPECT_EQ(stream.Position(), 100);
  // Without a handler the end of the volume is the end of the data.
  TAbSpanStream alone(dir_ / "v0", 0, mkLocal, ReadShared);
  alone.Seek(900, soFromBeginning);
  EXPECT_EQ(alone.ReadFully(buffer, 700), 100);
}

TEST_F(SpanStream, EndRecordSearchWithoutARecordKeepsThePosition) {
  // An end record takes at least 22 bytes, so a volume of 10 cannot hold one.
  WriteFile(dir_ / "short", std::string(10, 'P'));
  struct Case {
    const char* volume;
    bool confinedAfter;  // a volume too short for a record stays confined
  };
  for (const Case& c : {Case{"v0", false}, Case{"short", true}}) {
    SCOPED_TRACE(c.volume);
    requests_.clear();
    TAbSpanStream stream(dir_ / c.volume, 0, mkLocal, ReadShared);
    NameVolumes(stream);
    // An odd starting position makes sure the search restores it; a stream left at the start or at
    // the end would not answer 3.
    stream.Seek(3, soFromBeginning);
    EXPECT_EQ(TAbZipArchive::FindEndRecord(stream), -1);
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_EQ(stream.VolumeFileName(), dir_ / c.volume);
    EXPECT_EQ(stream.IgnoreVolumes(), c.confinedAfter);
    // The handler is in place, so an empty list shows that the search never tried to leave the
    // open file.
    EXPECT_TRUE(requests_.empty());
  }
}

TEST_F(SpanStream, IgnoringVolumesKeepsReadsAndSeeksInsideTheOpenFile) {
  TAbSpanStream stream(dir_ / "v0", 0, mkLocal, ReadShared);
  NameVolumes(stream);
  stream.SetIgnoreVolumes(true);
  char buffer[10];
  // Positions outside the file are pulled to its nearest end here, 5000 to 1000 and -50 to 0, and
  // the handler is not asked although it is set.
  EXPECT_EQ(stream.Seek(5000, soFromBeginning), 1000);
  EXPECT_EQ(stream.Read(buffer, 10), 0);
  EXPECT_EQ(stream.Seek(-50, soFromBeginning), 0);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(SpanStream, SeeksBeyondTheVolumeChangeVolumes) {
  TAbSpanStream stream(dir_ / "v0", 0, mkLocal, ReadShared);
  NameVolumes(stream);
  // 1020 is 20 bytes into the next volume.
  EXPECT_EQ(stream.Seek(1020, soFromBeginning), 20);
  EXPECT_EQ(stream.VolumeFileName(), dir_ / "v1");
  EXPECT_EQ(requests_, std::vector<int>{1});
  // 30 bytes before the start: 30 bytes before the end of the previous volume.
  EXPECT_EQ(stream.Seek(-50, soFromCurrent), 1000 - 30);
  // From 20 in v1, moving back 50 lands 30 before its start. The earlier volume is requested by
  // its number like a new one, even though the stream began on it.
  EXPECT_EQ(requests_, (std::vector<int>{1, 0}));
  EXPECT_EQ(stream.VolumeFileName(), dir_ / "v0");
  EXPECT_EQ(stream.VolumeNumber(), 0);
}

TEST_F(SpanStream, CancelledRequestLeavesNoOpenVolume) {
  TAbSpanStream stream(dir_ / "v0", 0, mkLocal, ReadShared);
  stream.OnVolumeRequest = [](TAbSpanStream*, int, std::string&, bool& abort) { abort = true; };
  char buffer[10];
  // Standing at the end makes the next read need another volume, which is what triggers the
  // request.
  stream.Seek(0, soFromEnd);
  EXPECT_THROW(stream.Read(buffer, 10), EAbUserAbort);
  EXPECT_TRUE(stream.RequestCancelled());
  // After the refusal the stream does not fall back to v0. Later reads give 0 and seeks answer 0
  // without raising again, so only the first read reports the cancel.
  EXPECT_FALSE(stream.HasVolumeFile());
  EXPECT_EQ(stream.Read(buffer, 10), 0);
  EXPECT_EQ(stream.Seek(100, soFromBeginning), 0);
}

TEST_F(SpanStream, MissingVolumeFileIsAnOpenError) {
  TAbSpanStream stream(dir_ / "v0", 0, mkLocal, ReadShared);
  // The abort flag stays unset, so the stream goes on to open the name it was given, and the
  // failure comes out of Read as a file error rather than a user abort.
  stream.OnVolumeRequest = [this](TAbSpanStream*, int, std::string& name, bool&) { name = dir_ / "no-such-volume"; };
  char buffer[10];
  stream.Seek(0, soFromEnd);
  EXPECT_THROW(stream.Read(buffer, 10), EFOpenError);
}

TEST_F(SpanStream, WritingCutsTheOutputIntoVolumes) {
  {
    // The second argument is the size at which a written volume is full. The reading tests pass 0
    // there.
    TAbSpanStream stream(dir_ / "w0", 10, mkLocal, fmCreate);
    EXPECT_EQ(stream.Direction(), sdWriting);
    int next = 0;
    stream.OnVolumeRequest = [&](TAbSpanStream*, int, std::string& name, bool&) {
      name = dir_ / ("w" + std::to_string(++next));
    };
    const std::string data(25, 'x');
    // One call spans three volumes, 10 + 10 + 5, and still reports all 25 bytes as written.
    EXPECT_EQ(stream.Write(data.data(), 25), 25);
  }
  // The sizes are checked after the inner block has destroyed the stream, so the last volume is
  // closed by then.
  EXPECT_EQ(fs::file_size(dir_ / "w0"), 10u);
  EXPECT_EQ(fs::file_size(dir_ / "w1"), 10u);
  EXPECT_EQ(fs::file_size(dir_ / "w2"), 5u);

  TAbSpanStream full(dir_ / "f0", 10, mkLocal, fmCreate);
  const std::string data(11, 'x');
  // Ten bytes fill the volume and the eleventh needs a new one. With no handler to name it, the
  // write raises instead of returning a short count.
  EXPECT_THROW(full.Write(data.data(), 11), EAbZipStreamFull);
}

TEST_F(SpanStream, PlainArchiveStaysInItsFileAfterTheEndRecordIsFound) {
  auto layout = testzip::BuildLayout({Stored("a.txt", "hello")});
  WriteFile(dir_ / "a.zip", layout.Bytes);
  auto archive = LoadZip(dir_ / "a.zip");
  int requests = 0;
  archive->OnRequestImage = [&](TAbArchive*, int, std::string&, bool&) { ++requests; };
  auto* stream = dynamic_cast<TAbSpanStream*>(archive->Stream());
  ASSERT_NE(stream, nullptr);
  // Loading found the end record in this one file, so the stream is confined to it. That is why
  // the read at the end below gives 0 and never reaches OnRequestImage.
  EXPECT_TRUE(stream->IgnoreVolumes());
  EXPECT_EQ(ReadEntryData(*archive, *archive->ZipItemAt(0)), "hello");
  stream->Seek(0, soFromEnd);
  char buffer[4];
  EXPECT_EQ(stream->Read(buffer, 4), 0);
  EXPECT_EQ(requests, 0);
}

TEST_F(SpanStream, AutomaticVolumeNamesFollowTheSet) {
  // ARCHIVE.Z01, ARCHIVE.Z02 and the last volume ARCHIVE.ZIP with the directory.
  auto layout = testzip::BuildLayout({Stored("a.txt", "hello")});
  std::string last = layout.Bytes;
  last[layout.EndRecordOffset + 4] = 2;  // this disk: the third volume
  // Neither of the first two volumes holds real archive data; their sizes, 40 and 30, only
  // identify them when read.
  WriteFile(dir_ / "ARCHIVE.Z01", std::string(40, '1'));
  WriteFile(dir_ / "ARCHIVE.Z02", std::string(30, '2'));
  WriteFile(dir_ / "ARCHIVE.ZIP", last);
  auto archive = LoadZip(dir_ / "ARCHIVE.ZIP");
  EXPECT_TRUE(archive->IsSpanned());
  EXPECT_EQ(archive->DiskInUse(), 2);
  bool abort = false;
  // Volume numbers count from 0 while the file extensions count from 1, so volume 0 is .Z01 and
  // volume 1 is .Z02.
  archive->OpenVolume(0, abort);
  auto* stream = static_cast<TAbSpanStream*>(archive->Stream());
  EXPECT_EQ(stream->VolumeFileName(), dir_ / "ARCHIVE.Z01");
  EXPECT_FALSE(stream->IgnoreVolumes());
  std::string read(200, '\0');
  // From the end of .Z01 each read opens the following volume by its automatic name: first the 30
  // bytes of .Z02, then the archive file, since no further numbered file exists.
  stream->Seek(0, soFromEnd);
  EXPECT_EQ(stream->Read(read.data(), 200), 30);
  EXPECT_EQ(stream->VolumeFileName(), dir_ / "ARCHIVE.Z02");
  EXPECT_GT(stream->Read(read.data(), 200), 0);
  EXPECT_EQ(stream->VolumeFileName(), dir_ / "ARCHIVE.ZIP");  // no ARCHIVE.Z03
  // The last volume asked for by number is the archive file itself.
  archive->OpenVolume(2, abort);
  // The stream is fetched from the archive again after OpenVolume, so the check does not depend on
  // the earlier pointer.
  EXPECT_EQ(static_cast<TAbSpanStream*>(archive->Stream())->VolumeFileName(), dir_ / "ARCHIVE.ZIP");
  EXPECT_THROW(archive->OpenVolume(5, abort), EAbFileNotFound);
}

TEST_F(SpanStream, ImageHandlerNamesVolumesAndMayCancel) {
  auto layout = testzip::BuildLayout({Stored("a.txt", "hello")});
  // The end record now says it lies on disk 1, counted from 0, which makes this the second volume
  // of a set of two.
  layout.Bytes[layout.EndRecordOffset + 4] = 1;
  WriteFile(dir_ / "set.zip", layout.Bytes);
  WriteFile(dir_ / "first-part", std::string(10, 'f'));
  auto archive = LoadZip(dir_ / "set.zip");
  std::vector<int> images;
  archive->OnRequestImage = [&](TAbArchive* sender, int image, std::string& name, bool& abort) {
    EXPECT_EQ(sender, archive.get());
    EXPECT_FALSE(abort);
    images.push_back(image);
    // Only image 0 gets a name. Image 1 is refused, although it is the volume the archive was
    // loaded from: with a handler set, it is asked for that one too.
    if (image == 0)
      name = dir_ / "first-part";
    else
      abort = true;
  };
  bool abort = false;
  archive->OpenVolume(0, abort);
  EXPECT_EQ(static_cast<TAbSpanStream*>(archive->Stream())->VolumeFileName(), dir_ / "first-part");
  // Setting abort in the handler ends OpenVolume with an exception, not just with the flag.
  EXPECT_THROW(archive->OpenVolume(1, abort), EAbUserAbort);
  EXPECT_EQ(images, (std::vector<int>{0, 1}));
}

namespace {

// Answers the engine's message boxes for one test and records what was asked.
class BoxAnswers {
public:
  explicit BoxAnswers(TMessageBoxAnswer answer) {
    // The installed handler holds a pointer to this object, so the object must stay in place until
    // its destructor puts the previous handler back.
    previous_ = InstallMessageBoxHandler(
        [this, answer](const std::string& text, const std::string& caption, TMessageBoxButtons buttons) {
          EXPECT_EQ(buttons, TMessageBoxButtons::OkCancel);
          asked.push_back(caption + ": " + text);
          return answer;
        });
  }
  // Restoring here covers a test that leaves early too; otherwise a later box would call into a
  // destroyed object.
  ~BoxAnswers() { InstallMessageBoxHandler(previous_); }
  std::vector<std::string> asked;

private:
  TMessageBoxHandler previous_;
};

}  // namespace

TEST_F(SpanStream, VolumeRequestsAskForDisksAndImages) {
  WriteFile(dir_ / "a.zip", testzip::Build({Stored("a.txt", "hello")}));
  auto archive = LoadZip(dir_ / "a.zip");
  TAbSpanStream removable(dir_ / "v0", 0, mkRemovable, ReadShared);
  TAbSpanStream local(dir_ / "v0", 0, mkLocal, ReadShared);
  std::string name = "unchanged";
  bool abort = false;

  {  // No handlers and nobody to answer the boxes: Cancel.
    archive->RequestVolume(&removable, 2, name, abort);
    EXPECT_TRUE(abort);
    archive->RequestLastDisk(abort);
    EXPECT_TRUE(abort);
  }
  {  // The boxes' texts, answered with OK.
    BoxAnswers boxes(TMessageBoxAnswer::Ok);
    archive->RequestVolume(&removable, 2, name, abort);
    // The flag was still true from the cancelled requests above, so false here shows that the OK
    // answer was written to it.
    EXPECT_FALSE(abort);
    archive->RequestLastDisk(abort);
    archive->RequestVolume(&local, 3, name, abort);  // no automatic names here
    EXPECT_FALSE(abort);
    // The box can only confirm or cancel. It supplies no file name, so the caller's name stays as
    // it was.
    EXPECT_EQ(name, "unchanged");
    const std::vector<std::string> expected = {"Insert floppy: Insert disk number 2 of the spanned disk set",
                                               "Insert floppy: Insert the last disk in the spanned disk set",
                                               "Image file name: Insert span number 3 of the spanned file set"};
    EXPECT_EQ(boxes.asked, expected);
  }
  {  // Handlers answer instead of the boxes.
    // Installed only to catch boxes that should not appear: its list must still be empty at the
    // end of the block.
    BoxAnswers boxes(TMessageBoxAnswer::Ok);
    std::vector<int> disks;
    archive->OnRequestNthDisk = [&](TAbArchive*, uint8_t disk, bool& a) {
      disks.push_back(disk);
      a = true;
    };
    archive->OnRequestLastDisk = [&](TAbArchive*, bool& a) { a = false; };
    archive->RequestVolume(&removable, 4, name, abort);
    EXPECT_TRUE(abort);
    archive->RequestLastDisk(abort);
    // The disk handler has just set the flag to true, so this false can only come from the
    // last-disk handler.
    EXPECT_FALSE(abort);
    EXPECT_EQ(disks, std::vector<int>{4});
    EXPECT_TRUE(boxes.asked.empty());
  }
  TMemoryStream notSpan;
  // A volume request makes sense only for a span stream; another stream class is refused by an
  // assertion, not by the abort flag.
  EXPECT_THROW(archive->RequestVolume(&notSpan, 1, name, abort), EAssertionFailed);
}
