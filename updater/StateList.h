// The states of the state edition's drop-down list, in their order; the two
// digits after the dash name the state's database.
#pragma once

inline constexpr int StateCount = 27;
inline constexpr const char* States[StateCount] = {
    "AC - 68", "AL - 82", "AM - 92", "AP - 96", "BA - 71", "CE - 85", "DF - 61", "ES - 27", "GO - 62",
    "MA - 98", "MG - 31", "MS - 67", "MT - 65", "PA - 91", "PB - 83", "PE - 81", "PI - 86", "PR - 41",
    "RJ - 21", "RN - 84", "RO - 69", "RR - 95", "RS - 51", "SC - 48", "SE - 79", "SP - 11", "TO - 63"};
