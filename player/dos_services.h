// A thin layer over the DOS services the player uses, with the capture of DOS critical
// errors: the handler answers "ignore" and the four file calls then report a failure.
#pragma once
#include <cstdint>

#include "platform/machine/address.h"
#include "platform/machine/regs.h"

namespace play {

inline constexpr uint8_t kOpenRead = 0;
inline constexpr uint8_t kOpenReadWrite = 2;
inline constexpr uint8_t kSeekStart = 0;
inline constexpr uint8_t kSeekCurrent = 1;
inline constexpr uint8_t kSeekEnd = 2;
inline constexpr int kDirectoryBytes = 64;   // what DOS 47h writes

// Buffers handed to DOS lie in the program's data segment.
struct DosState {
  char text[160] = {};                 // a console text with its "$"
  char path[128] = {};                 // a path with its NUL
  char directory[kDirectoryBytes] = {};
};

// The four file calls: -1 on a DOS error and when a critical error was answered meanwhile.
int open_file(const char* path, uint8_t access);
int close_file(int handle);
int read_file(int handle, pc::FarPtr buffer, uint16_t count);
int write_file(int handle, pc::FarPtr buffer, uint16_t count);
// The result of a file call: -1 when a critical error is pending (it is cleared) or DOS set
// the carry flag, else AX.
int finish_dos_call(const pc::Regs& r);
// DOS seek (42h) without the critical-error capture: 0 and the new position, or the error.
uint16_t dos_seek(int handle, int32_t offset, uint8_t origin, int32_t& position);

// Writes the text to standard output through DOS 09h: a "$" inside it ends the output.
void console_print(const char* text);
uint8_t get_drive();
// Selects the drive (0 = A:); the number of logical drives.
uint8_t select_drive(uint8_t drive);
// The current directory of the drive (0 = current) without drive and leading backslash;
// false when DOS refuses. `buffer` holds kDirectoryBytes.
bool get_directory(uint8_t drive, char* buffer);
// 0, or the DOS error code.
uint16_t change_directory(const char* path);

void install_critical_error_handler();
// The pending critical error (the DOS code + 1, 0 when none); clears it.
uint16_t take_critical_error();

// DS:offset of `count` bytes of the data segment, or 0000:0000 when they are not all there.
pc::FarPtr near_far(const void* bytes, uint32_t count);

}  // namespace play
