// The entry list: its name hash, lookups with duplicates and deletions, and the
// matching of entry names against mask lists.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "ArchiveTestSupport.h"
#include "archive/AbArcTyp.h"

namespace {

// A new entry for the list, which takes it over.
std::unique_ptr<TAbArchiveItem> Entry(const std::string& name, TAbItemAction action = iaNone) {
  auto item = std::make_unique<TAbArchiveItem>();
  item->SetStoredName(name);
  item->SetAction(action);
  return item;
}

}  // namespace

TEST(ArchiveList, BucketsFollowThePjwHashOfTheUpperCasedName) {
  struct Case {
    const char* name;
    int bucket;
  };
  for (const Case& c : {Case{"", 0}, Case{"A", 65}, Case{"AB", 1106 % 1021}, Case{"readme.txt", 152260740 % 1021},
                        Case{"README.TXT", 31}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TAbArchiveList::BucketOf(c.name), c.bucket);
  }
  // Long names keep the hash below 2^28 and never fail.
  const int bucket = TAbArchiveList::BucketOf(std::string(100000, '\xff'));
  EXPECT_GE(bucket, 0);
  EXPECT_LT(bucket, 1021);
}

TEST(ArchiveList, NamesDifferingInAsciiCaseAreEqual) {
  TAbArchiveList list;
  list.Add(Entry("other"));
  list.Add(Entry("Docs/Readme.TXT"));
  EXPECT_EQ(TAbArchiveList::BucketOf("Docs/Readme.TXT"), TAbArchiveList::BucketOf("DOCS/readme.txt"));
  EXPECT_EQ(list.IndexOfName("DOCS/readme.txt"), 1);
  EXPECT_EQ(list.IndexOfName("docs/readme.tx"), -1);
}

TEST(ArchiveList, AccentedLettersShareABucketButAreDifferentNames) {
  TAbArchiveList list;
  const std::string lower = HostText("caf\xc3\xa9.txt"), upper = HostText("CAF\xc3\x89.TXT");  // é, É
  EXPECT_EQ(TAbArchiveList::BucketOf(lower), TAbArchiveList::BucketOf(upper));
  list.Add(Entry(lower));
  EXPECT_EQ(list.IndexOfName(lower), 0);
  EXPECT_EQ(list.IndexOfName(upper), -1);
}

TEST(ArchiveList, DuplicatesFindTheNewestAndSurviveDeletion) {
  TAbArchiveList list;
  list.Add(Entry("x"));
  list.Add(Entry("a.txt"));
  list.Add(Entry("a.txt"));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOfName("a.txt"), 2);
  // Deleting the older duplicate keeps the newer one findable at its new index.
  list.Delete(1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOfName("a.txt"), 1);
  EXPECT_EQ(list.IndexOfName("x"), 0);
  EXPECT_TRUE(list.HasLiveName("A.TXT"));
}

TEST(ArchiveList, DeletingTheNewestRelinksTheChain) {
  TAbArchiveList list;
  list.Add(Entry("a.txt"));
  list.Add(Entry("A.TXT"));
  list.Delete(1);
  EXPECT_EQ(list.IndexOfName("a.txt"), 0);
}

TEST(ArchiveList, HasLiveNameSkipsEntriesToBeDeleted) {
  TAbArchiveList list;
  list.Add(Entry("gone.txt", iaDelete));
  EXPECT_FALSE(list.HasLiveName("gone.txt"));
  EXPECT_EQ(list.IndexOfName("gone.txt"), 0);
  list.Add(Entry("GONE.txt", iaFreshen));
  EXPECT_TRUE(list.HasLiveName("gone.txt"));
}

TEST(ArchiveList, ClearEmptiesListAndBuckets) {
  TAbArchiveList list;
  list.Add(Entry("a"));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOfName("a"), -1);
  EXPECT_FALSE(list.HasLiveName("a"));
}

TEST(ArchiveList, IndexesOutsideTheListRaiseAndChangeNothing) {
  TAbArchiveList list;
  list.Add(Entry("a"));
  EXPECT_THROW(list.Get(1), std::out_of_range);
  EXPECT_THROW(list.Get(-1), std::out_of_range);
  EXPECT_THROW(list.Delete(1), std::out_of_range);
  EXPECT_EQ(list.Count(), 1);
}

TEST(ArchiveItem, ConstructionSetsTheDocumentedDefaults) {
  TAbArchiveItem item;
  EXPECT_EQ(item.Action(), iaNone);
  EXPECT_EQ(item.GetPackedSize(), 0);
  EXPECT_EQ(item.GetUnpackedSize(), 0);
  EXPECT_EQ(item.GetDosDate(), 0);
  EXPECT_EQ(item.GetDosTime(), 0);
  EXPECT_EQ(item.GetStoredName(), "");
}

TEST(ArchiveItem, MaskListsMatchStoredNames) {
  struct Case {
    const char* name;
    const char* maskList;
    bool matches;
  };
  const Case cases[] = {
      {"a.doc", "*.txt; *.doc", true},  // blanks around pieces are removed
      {"a.pdf", "*.txt; *.doc", false},
      {"README", "*.*", true},    // no dot needed
      {"dir/", "*.*", false},     // a folder entry has no file-name part
      {"dir/", "*.txt;;", true},  // an empty piece matches folder entries
      {"dir/a.txt", "*.txt;", true},
      {"dir/", "*.txt;", false},  // one trailing ';' adds no piece
      {"a.txt", "", false},       // an empty list matches nothing
      {"docs/a.txt", "docs/*.txt", true},
      {"DOCS/A.TXT", "docs/*.txt", true},  // case-insensitive
      {"a.txt", "docs/*.txt", false},
      {"other/a.txt", "docs/*.txt", false},
      {"docs/sub/a.txt", "*.txt", true},  // no folder in the mask: any folder
      {"a.txt", "\t*.txt\r", true},       // control characters are trimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.maskList);
    TAbArchiveItem item;
    item.SetStoredName(c.name);
    EXPECT_EQ(item.MatchesMaskList(c.maskList), c.matches);
  }
}

#ifdef _WIN32
TEST(ArchiveItem, DriveOfTheMaskIsIgnored) {
  TAbArchiveItem item;
  item.SetStoredName("docs/a.txt");
  EXPECT_TRUE(item.MatchesMask("C:\\docs\\*.txt"));
}
#endif
