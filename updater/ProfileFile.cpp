/*
 * Orders key names by their bytes with A to Z lowered, so "SenhaPacote" and "senhapacote" share
 * one map entry.
 */
#include "updater/ProfileFile.h"

#include <algorithm>
#include <vector>

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return lower(x) < lower(y); });
}
