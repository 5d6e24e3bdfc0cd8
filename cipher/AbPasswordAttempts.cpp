/*
 * Runs the try-and-ask loop: three failed Attempts ask twice, or three times with AskAfterLast.
 */
#include "cipher/AbPasswordAttempts.h"

bool TryPasswords(const TAbPasswordAttempts& Rule, const std::function<bool()>& Try,
                  const std::function<void()>& AskAgain) {
  for (int attempt = 1; attempt <= Rule.Attempts; ++attempt) {
    if (Try()) return true;
    if (attempt < Rule.Attempts || Rule.AskAfterLast) AskAgain();
  }
  return false;
}
