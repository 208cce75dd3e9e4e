// Program segment prefixes and environment blocks: what DOS builds in front of every program
// it runs, and what it undoes when the program ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace pc::dos {

// PSP layout (offsets in the prefix's segment).
inline constexpr uint16_t kPspInt20 = 0x00;         // CD 20
inline constexpr uint16_t kPspTopSegment = 0x02;    // first segment above the program's memory
inline constexpr uint16_t kPspDosCall = 0x05;       // far call to DOS
inline constexpr uint16_t kPspInt22 = 0x0A;         // saved terminate address
inline constexpr uint16_t kPspInt23 = 0x0E;         // saved Ctrl-Break handler
inline constexpr uint16_t kPspInt24 = 0x12;         // saved critical-error handler
inline constexpr uint16_t kPspParent = 0x16;
inline constexpr uint16_t kPspJft = 0x18;           // 20 one-byte entries: SFT index or FFh
inline constexpr uint16_t kPspEnvironment = 0x2C;
inline constexpr uint16_t kPspJftSize = 0x32;
inline constexpr uint16_t kPspJftPointer = 0x34;
inline constexpr uint16_t kPspPrevious = 0x38;
inline constexpr uint16_t kPspVersion = 0x40;
inline constexpr uint16_t kPspDispatcher = 0x50;    // INT 21h, RETF
inline constexpr uint16_t kPspFcb1 = 0x5C;
inline constexpr uint16_t kPspFcb2 = 0x6C;
inline constexpr uint16_t kPspTail = 0x80;          // length byte, text, CR
inline constexpr uint16_t kPspParagraphs = 0x10;
inline constexpr uint8_t kMaxTailChars = 126;

// The environment strings of a new machine (COMSPEC from the profile).
std::vector<std::string> boot_environment(Machine& m);
// The strings of an environment block (up to its double NUL, bounded by its block).
std::vector<std::string> read_environment(Machine& m, uint16_t segment);

// Builds a process: an environment block (the strings, the word 1, `program_path`), the
// largest free block for the PSP (at least `min_paragraphs` including the PSP, at most
// `max_paragraphs`), the PSP with `tail` (at most 126 bytes) and a job file table inherited
// from `parent` (0: the standard handles of a first program). Both blocks are owned by the
// new PSP. Returns 0 or a DOS error (8 when it does not fit).
uint16_t create_process(Machine& m, const std::vector<std::string>& environment, const std::string& program_path,
                        const std::string& tail, uint16_t parent, uint32_t min_paragraphs, uint32_t max_paragraphs,
                        uint16_t& psp);

// What DOS does when a program ends: close its handles, put back INT 22h/23h/24h from its
// PSP and free every block it owns. Safe to call twice.
void release_process(Machine& m, uint16_t psp);

// The job file table entry of a handle in the current process, or kJftUnused.
uint8_t jft_entry(Machine& m, uint16_t handle);

}  // namespace pc::dos
