// The password dialogue of every decrypting road: the password is tried, and
// after a failed attempt another one is asked for, as often as the road
// allows. The roads differ only in how many attempts they make and in whether
// a failed last attempt still asks (its answer is then not tried).
#pragma once

#include <functional>

struct TAbPasswordAttempts {
  int Attempts = 0;           // tries of the password; 0: none at all
  bool AskAfterLast = false;  // a failed last attempt asks too
};

// Calls Try with the current password until it succeeds (true) or the
// attempts are used up (false). AskAgain gets the next password between
// attempts; it may raise to end the dialogue.
bool TryPasswords(const TAbPasswordAttempts& Rule, const std::function<bool()>& Try,
                  const std::function<void()>& AskAgain);
