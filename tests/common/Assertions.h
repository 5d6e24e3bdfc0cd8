// Checks that a call throws an exception of a given class with a given
// message, for GoogleTest:
//   EXPECT_TRUE(ThrowsWithMessage<EAbException>([&] { archive.Load(); }, "Full Path Required"));
//   EXPECT_TRUE(ThrowsContaining<EFOpenError>([&] { Open(name); }, "Cannot open file"));
// The optional last argument sees the caught exception (by reference, so its
// dynamic class is kept) for further checks:
//   ThrowsWithMessage<EAbException>(call, "...", [](const EAbException& e) { EXPECT_EQ(e.ErrorCode, 19); })
// An exception of another class is not caught: it fails the test as itself.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace testcommon {

// What a message must be: equal to a text, contain it, or start with it.
enum class MessageMatch { Equals, Contains, StartsWith };

struct NoFurtherChecks {
  template <class E> void operator()(const E&) const {}
};

template <class E, class Action, class Check = NoFurtherChecks>
::testing::AssertionResult Throws(Action&& action, MessageMatch match, const std::string& expected,
                                  Check&& check = {}) {
  std::optional<std::string> message;
  try {
    std::forward<Action>(action)();
  } catch (const E& e) {
    message = e.what();
    check(e);
  }
  if (!message) return ::testing::AssertionFailure() << "no exception was thrown";
  const bool matches = match == MessageMatch::Equals     ? *message == expected
                       : match == MessageMatch::Contains ? message->find(expected) != std::string::npos
                                                         : message->rfind(expected, 0) == 0;
  if (matches) return ::testing::AssertionSuccess();
  static const char* const how[] = {"is not", "does not contain", "does not start with"};
  return ::testing::AssertionFailure() << "the message \"" << *message << "\" " << how[static_cast<int>(match)] << " \""
                                       << expected << "\"";
}

template <class E, class Action, class Check = NoFurtherChecks>
::testing::AssertionResult ThrowsWithMessage(Action&& action, const std::string& message, Check&& check = {}) {
  return Throws<E>(std::forward<Action>(action), MessageMatch::Equals, message, std::forward<Check>(check));
}

template <class E, class Action, class Check = NoFurtherChecks>
::testing::AssertionResult ThrowsContaining(Action&& action, const std::string& part, Check&& check = {}) {
  return Throws<E>(std::forward<Action>(action), MessageMatch::Contains, part, std::forward<Check>(check));
}

template <class E, class Action, class Check = NoFurtherChecks>
::testing::AssertionResult ThrowsStartingWith(Action&& action, const std::string& start, Check&& check = {}) {
  return Throws<E>(std::forward<Action>(action), MessageMatch::StartsWith, start, std::forward<Check>(check));
}

}  // namespace testcommon
