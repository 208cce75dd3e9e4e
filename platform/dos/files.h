// File handles: the system file table in DOS's record (host descriptors, opened without
// close-on-exec so that children inherit them) and each process's job file table in its PSP.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/machine.h"

namespace pc::dos {

inline constexpr uint8_t kOpenAccessMask = 0x07;
inline constexpr uint8_t kOpenNoInherit = 0x80;

// Each returns 0 or a DOS error code.
uint16_t file_open(Machine& m, const std::string& dos_name, uint8_t mode, uint16_t& handle);
uint16_t file_create(Machine& m, const std::string& dos_name, uint16_t& handle);
// 5Ah: a new file of a name no other entry of the folder has. `folder` is empty or ends in
// '\\', '/' or ':'; the new file's whole DOS name (folder and eight hexadecimal digits) is
// given back. A missing folder is error 3, a read-only one 5.
uint16_t file_create_unique(Machine& m, const std::string& folder, std::string& full_name, uint16_t& handle);
uint16_t file_close(Machine& m, uint16_t handle);
// 41h: deletes a file (not a read-only one).
uint16_t file_delete(Machine& m, const std::string& dos_name);
// 56h: renames or moves a file within drive C:; a new name that exists already is error 5.
uint16_t file_rename(Machine& m, const std::string& old_name, const std::string& new_name);
uint16_t file_read(Machine& m, uint16_t handle, uint32_t buffer, uint16_t count, uint16_t& done);
uint16_t file_write(Machine& m, uint16_t handle, uint32_t buffer, uint16_t count, uint16_t& done);
// The same from host bytes (the console output functions of INT 21h).
uint16_t file_write_bytes(Machine& m, uint16_t handle, const uint8_t* data, uint16_t count, uint16_t& done);
uint16_t file_seek(Machine& m, uint16_t handle, uint8_t origin, uint32_t offset, uint32_t& position);
uint16_t file_ioctl(Machine& m, uint8_t function, uint16_t handle, uint16_t& info);

// One reference to a system file table entry less; the last one closes the host file.
void sft_release(Machine& m, uint8_t index);
// The standard entries of a new machine: CON (stdout), AUX, PRN, CON (stderr).
void sft_init(Machine& m);
inline constexpr uint8_t kStandardJft[5] = {0, 0, 3, 1, 2};  // stdin, stdout, stderr, aux, prn

// Console output: the screen through the video BIOS teletype, and the host's stdout (fd 1)
// or stderr (fd 2) byte for byte.
void console_write(Machine& m, int host_fd, const uint8_t* data, size_t count);

}  // namespace pc::dos
