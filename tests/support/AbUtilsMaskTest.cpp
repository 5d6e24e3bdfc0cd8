/*
 * Checks the matching of text against wildcard patterns and of path names against masks. A slow
 * recursive reference first has to pass the same table as the fast matcher, and then serves as its
 * judge on 20000 random pairs. Positions in text and pattern count from one, so an index of size
 * plus one stands just past the end.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/AbUtils.h"

namespace {

// The matching rules written out literally, recursion and all, as the
// reference the fast matcher must agree with.
bool ReferenceMatch(const std::string& text, int i, const std::string& pattern, int j) {
  // This has to come before the next line, which would otherwise let "*" match an empty text.
  if (text.empty()) return pattern.empty();
  // As a whole pattern, "*.*" also matches names without a dot, such as README.
  if (j == 1 && (pattern == "*.*" || pattern == "*")) return true;
  if (pattern.empty()) return i == static_cast<int>(text.size()) + 1;
  const int textEnd = static_cast<int>(text.size());
  const int patternEnd = static_cast<int>(pattern.size());
  for (;;) {
    if (i > textEnd && j > patternEnd) return true;
    if (j > patternEnd) return false;
    if (pattern[j - 1] == '*') {
      if (j == patternEnd) return true;
      // The star may take nothing or everything up to the end, so k also tries the position just
      // past the text. For "AB" and "A*B*" the first star takes nothing.
      for (int k = i; k <= textEnd + 1; ++k)
        if (ReferenceMatch(text, k, pattern, j + 1)) return true;
      return false;
    }
    // A question mark needs a character: "README?" fails on README because position 7 is past the
    // end.
    if (pattern[j - 1] == '?' && i <= textEnd) {
      ++i;
      ++j;
      continue;
    }
    if (i <= textEnd && text[i - 1] == pattern[j - 1]) {
      ++i;
      ++j;
      continue;
    }
    return false;
  }
}

}  // namespace

TEST(WildcardMatch, Cases) {
  const struct {
    const char* text;
    const char* pattern;
    bool expected;
  } cases[] = {
      {"README", "*.*", true},
      {"README", "*.TXT", false},
      {"README", "R?ADME", true},
      {"README", "README?", false},
      {"README", "*", true},
      {"README", "README", true},
      {"README", "readme", false},
      {"", "", true},
      {"", "*", false},
      {"", "*.*", false},
      {"A", "", false},
      {"A.TXT", "*.TXT", true},
      {"A.TXT", "*.T?T", true},
      {"A.TXT", "**.TXT", true},
      {"AB", "A*B*", true},
      {"AB", "A*C", false},
      {"ABCABD", "*ABD", true},
      {"ABCABD", "A*B?", true},
      {"X.", "*.", true},
      {"NODOT", "*.?*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.text, 1, c.pattern, 1), c.expected) << c.text << " ~ " << c.pattern;
    EXPECT_EQ(ReferenceMatch(c.text, 1, c.pattern, 1), c.expected) << c.text << " ~ " << c.pattern;
  }
}

TEST(WildcardMatch, StartPositionsCountFromOne) {
  EXPECT_TRUE(WildcardMatch("XXREADME", 3, "README", 1));
  EXPECT_TRUE(WildcardMatch("README", 1, "--README", 3));
  // From position 2 the second X meets the R.
  EXPECT_FALSE(WildcardMatch("XXREADME", 2, "README", 1));
}

TEST(WildcardMatch, AgreesWithTheLiteralRulesOnRandomInput) {
  std::mt19937 generator(5);
  const char textAlphabet[] = "AB.";
  const char patternAlphabet[] = "AB.*?";
  for (int round = 0; round < 20000; ++round) {
    std::string text, pattern;
    for (int k = static_cast<int>(generator() % 7); k > 0; --k) text += textAlphabet[generator() % 3];
    for (int k = static_cast<int>(generator() % 6); k > 0; --k) pattern += patternAlphabet[generator() % 5];
    // For a text of one character, a start of 2 is already past its end, so that edge is covered
    // too.
    const int i = text.empty() ? 1 : 1 + static_cast<int>(generator() % 2);
    ASSERT_EQ(WildcardMatch(text, i, pattern, 1), ReferenceMatch(text, i, pattern, 1))
        << "text '" << text << "' from " << i << ", pattern '" << pattern << "'";
  }
}

TEST(WildcardMatch, ManyStarsStayFast) {
  // Plain backtracking over every star would take ages here.
  const std::string text(5000, 'A');
  // The text holds no B, so no choice of star lengths can succeed and a naive matcher would try
  // them all.
  EXPECT_FALSE(WildcardMatch(text, 1, "*A*A*A*A*A*A*A*A*A*A*B", 1));
}

TEST(NameMatchesMask, WindowsNames) {
  const struct {
    const char* name;
    const char* mask;
    bool expected;
  } cases[] = {
      {"README", "*.*", true},
      {"DOCS\\README.TXT", "*.*", true},
      {"DOCS\\", "*.*", false},
      {"DOCS\\", "DOCS\\", true},
      {"SUB\\A.TXT", "SUB\\*.TXT", true},
      {"A.TXT", "SUB\\*.TXT", false},
      {"OTHER\\A.TXT", "SUB\\*.TXT", false},
      {"sub\\a.txt", "SUB\\*.TXT", true},
      {"SUB\\DEEP\\A.TXT", "SUB\\*\\*.TXT", true},
      {"C:A.TXT", "*.TXT", true},
      {"a.txt", "*.TXT", true},
      {"A.TXT", "B*", false},
  };
  // Letter case is ignored here, unlike in WildcardMatch. A mask without a folder matches files in
  // any folder, while SUB\*.TXT also requires the folder to match. A name that is only a folder,
  // DOCS\, does not match *.* but does match itself.
  for (const auto& c : cases) EXPECT_EQ(NameMatchesMask(c.name, c.mask, '\\'), c.expected) << c.name << " ~ " << c.mask;
}

TEST(NameMatchesMask, PosixNames) {
  const struct {
    const char* name;
    const char* mask;
    bool expected;
  } cases[] = {
      {"docs/readme.txt", "*.*", true},    {"docs/", "*.*", false},    {"sub/a.txt", "SUB/*.TXT", true},
      {"other/a.txt", "sub/*.txt", false}, {"a:b.txt", "*.txt", true}, {"a:b.txt", "a:*", true},
      {"a:b.txt", "b.txt", false},
  };
  // With '/' as separator a colon is an ordinary character, so b.txt does not match a:b.txt.
  for (const auto& c : cases) EXPECT_EQ(NameMatchesMask(c.name, c.mask, '/'), c.expected) << c.name << " ~ " << c.mask;
}
