// Running programs: DOS exec (load an image, build its PSP, run the host program its native
// tag names as a child process of this machine, wait) and the end of a process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace pc::dos {

// A program file as DOS loads it.
struct ProgramImage {
  bool exe = false;
  std::vector<uint8_t> load_module;  // the bytes loaded into memory
  std::vector<uint32_t> relocations; // MZ: byte offsets in the load module of words to fix up
  uint32_t min_paragraphs = 0;       // PSP included
  uint32_t max_paragraphs = 0;
  std::string native;                // the host program of its native tag
};

// The built-in interpreter stands for an image of this size, so that it needs memory to
// start as any interpreter does.
inline constexpr uint32_t kBuiltinCommandBytes = 0x5000;
inline constexpr const char* kBuiltinCommandProgram = "command";

// Parses program file bytes. Returns 0, 11 (bad format: damaged header, no native tag) or
// 8 (too large for conventional memory).
uint16_t parse_program_image(const std::vector<uint8_t>& file, ProgramImage& image);
ProgramImage builtin_command_image();
// Puts the image into memory for the PSP at `psp` (relocations applied).
void load_image(Machine& m, const ProgramImage& image, uint16_t psp);

// INT 21h 4B00h: DS:DX the name, ES:BX the parameter block. Returns 0 or a DOS error.
uint16_t exec_program(Machine& m, const std::string& dos_name, uint16_t block_segment, uint16_t block_offset);

// Ends the running program as DOS does (type: 0 normal, 1 Ctrl-C, 2 critical-error abort).
[[noreturn]] void terminate_process(Machine& m, uint8_t status, uint8_t type);

// Reads a host file that is to be loaded as a program: a regular file of loadable size.
// On failure `error` is a DOS error code (2 missing, 5 not a file or unreadable, 8 too big);
// after a failed read errno says why (0: not a regular file).
bool read_host_file(const std::string& path, std::vector<uint8_t>& bytes, uint16_t& error);
// The same from an open descriptor (-1: the open failed, errno says why), closed here.
bool read_host_fd(int fd, std::vector<uint8_t>& bytes, uint16_t& error);

}  // namespace pc::dos
