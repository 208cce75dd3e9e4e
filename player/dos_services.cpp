/*
 * Wraps DOS interrupt 21h for files, drives, directories and console text. Paths and texts are
 * first copied to buffers in the data segment, because DOS is given them as DS:offset. The
 * critical-error handler leaves its code in one shared variable, and the file calls collect it
 * through finish_dos_call. An error raised during another service therefore stays pending and
 * makes the next file call fail, unless take_critical_error clears it first.
 */
#include "player/dos_services.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/image.h"
#include "player/player_data.h"

namespace play {

namespace {

constexpr uint16_t kErrPathNotFound = 3;
constexpr uint8_t kCriticalIgnore = 0;

// The pending critical error: the DOS code + 1, or 0. Kept outside the data segment, where
// the handler reaches it from inside DOS.
uint16_t pending_critical_error = 0;

uint16_t ds() { return crt::data_segment(); }

uint16_t offset_in_ds(const void* bytes) {
  uint16_t offset = 0;
  crt::near_offset(bytes, 1, offset);
  return offset;
}

// The text copied to the data segment's path buffer; false when it does not fit.
bool place_path(const char* path) {
  char* buffer = player_data().dos.path;
  const size_t length = std::strlen(path);
  // The NUL needs a place too: of the 128 bytes, a path may use 127.
  if (length >= sizeof player_data().dos.path) return false;
  std::memmove(buffer, path, length + 1);
  return true;
}

int file_call(pc::Regs& r) {
  pc::intr(0x21, r);
  return finish_dos_call(r);
}

// DOS read (3Fh) or write (40h) of `count` bytes at `buffer`.
int transfer(uint16_t function, int handle, pc::FarPtr buffer, uint16_t count) {
  pc::Regs r;
  r.ax = function;
  r.bx = uint16_t(handle);
  r.cx = count;
  r.ds = buffer.segment;
  r.dx = buffer.offset;
  return file_call(r);
}

}  // namespace

int finish_dos_call(const pc::Regs& r) {
  // Comes before the carry test because an ignored critical error can leave DOS reporting success.
  // Taking it also clears it, so one error fails one call.
  if (take_critical_error() != 0) return -1;
  if (r.carry()) return -1;
  return r.ax;
}

int open_file(const char* path, uint8_t access) {
  if (!place_path(path)) return -1;
  pc::Regs r;
  r.ax = uint16_t(0x3D00 | access);
  r.ds = ds();
  r.dx = offset_in_ds(player_data().dos.path);
  return file_call(r);
}

int close_file(int handle) {
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = uint16_t(handle);
  return file_call(r);
}

int read_file(int handle, pc::FarPtr buffer, uint16_t count) {
  // near_far gives 0000:0000 for bytes outside the data segment, and that ends here as a failure;
  // a count of 0 still goes to DOS.
  if (buffer.is_null() && count != 0) return -1;  // never into the vector table
  return transfer(0x3F00, handle, buffer, count);
}

int write_file(int handle, pc::FarPtr buffer, uint16_t count) { return transfer(0x4000, handle, buffer, count); }

uint16_t dos_seek(int handle, int32_t offset, uint8_t origin, int32_t& position) {
  pc::Regs r;
  r.ax = uint16_t(0x4200 | origin);
  r.bx = uint16_t(handle);
  // CX:DX takes the signed offset in halves: -2 becomes FFFFh and FFFEh.
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  pc::intr(0x21, r);
  // An error with AX 0 becomes 1, since 0 means success; the position is left as it was.
  if (r.carry()) return r.ax ? r.ax : 1;
  position = int32_t(uint32_t(r.dx) << 16 | r.ax);
  return 0;
}

void console_print(const char* text) {
  // The text goes to DOS with "$" in place of its NUL, so a "$" inside it ends it there.
  char* buffer = player_data().dos.text;
  // One byte is kept for the "$", so a text over 159 characters is cut.
  const size_t room = sizeof player_data().dos.text - 1;
  size_t length = std::strlen(text);
  if (length > room) length = room;
  std::memmove(buffer, text, length);
  buffer[length] = '$';
  pc::Regs r;
  r.ax = 0x0900;
  r.ds = ds();
  r.dx = offset_in_ds(buffer);
  pc::intr(0x21, r);
}

uint8_t get_drive() {
  pc::Regs r;
  r.ax = 0x1900;
  pc::intr(0x21, r);
  return r.al();
}

uint8_t select_drive(uint8_t drive) {
  pc::Regs r;
  r.ax = 0x0E00;
  r.dx = drive;
  pc::intr(0x21, r);
  return r.al();
}

bool get_directory(uint8_t drive, char* buffer) {
  char* directory = player_data().dos.directory;
  std::memset(directory, 0, kDirectoryBytes);
  pc::Regs r;
  r.ax = 0x4700;
  r.dx = drive;
  r.ds = ds();
  r.si = offset_in_ds(directory);
  pc::intr(0x21, r);
  directory[kDirectoryBytes - 1] = 0;
  std::memcpy(buffer, directory, kDirectoryBytes);
  // On failure the caller still gets all 64 bytes written, with an empty string at the start.
  if (r.carry()) buffer[0] = 0;
  return !r.carry();
}

uint16_t change_directory(const char* path) {
  if (!place_path(path)) return kErrPathNotFound;
  pc::Regs r;
  r.ax = 0x3B00;
  r.ds = ds();
  r.dx = offset_in_ds(player_data().dos.path);
  pc::intr(0x21, r);
  return r.carry() ? r.ax : 0;
}

void install_critical_error_handler() {
  pending_critical_error = 0;
  const pc::FarPtr handler = pc::make_handler([](pc::Regs& r) {
    pc::sti();
    // DOS passes the error code in the low byte of DI. Adding 1 keeps code 0 apart from "none":
    // "drive not ready", 2, is stored as 3.
    pending_critical_error = uint16_t((r.di & 0xFF) + 1);
    r.set_al(kCriticalIgnore);
  });
  pc::Regs r;
  r.ax = 0x2524;
  r.ds = handler.segment;
  r.dx = handler.offset;
  pc::intr(0x21, r);
}

uint16_t take_critical_error() {
  const uint16_t pending = pending_critical_error;
  pending_critical_error = 0;
  return pending;
}

pc::FarPtr near_far(const void* bytes, uint32_t count) {
  uint16_t offset = 0;
  // An empty range is looked up as one byte, so it still gets the address of its start.
  if (!crt::near_offset(bytes, count == 0 ? 1 : count, offset)) return {};
  return {offset, ds()};
}

}  // namespace play
