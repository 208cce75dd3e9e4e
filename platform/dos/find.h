// Find first / find next (INT 21h 4Eh/4Fh): matches in one directory of drive C:, written
// to the disk transfer address as DOS's 43-byte find record. The search state lives in the
// record's reserved bytes, as on DOS, so that a program may run several searches.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/machine.h"

namespace pc::dos {

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// Find record offsets.
inline constexpr uint16_t kFindAttribute = 21;
inline constexpr uint16_t kFindTime = 22;
inline constexpr uint16_t kFindDate = 24;
inline constexpr uint16_t kFindSize = 26;
inline constexpr uint16_t kFindName = 30;

uint16_t find_first(Machine& m, const std::string& pattern, uint8_t attributes);
uint16_t find_next(Machine& m);

// DOS packed time and date of a host time.
uint16_t dos_time(int64_t unix_seconds);
uint16_t dos_date(int64_t unix_seconds);

}  // namespace pc::dos
