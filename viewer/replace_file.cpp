#include "viewer/replace_file.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "viewer/image.h"
#include "viewer/picture_files.h"
#include "viewer/transfers.h"

namespace vumex {

namespace {

// 41h and 56h on names in the data segment (DS:DX, and ES:DI for the new name).
void name_call(uint16_t ax, uint16_t name, uint16_t new_name = 0, uint16_t* error = nullptr) {
  pc::Regs r;
  r.ax = ax;
  r.ds = r.es = data_segment();
  r.dx = name;
  r.di = new_name;
  const uint16_t e = crt::dos_call(r);
  if (error) *error = e;
}

// A write of no bytes at the start: the file is cut to nothing.
bool cut(uint16_t handle) {
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = 0;
  r.ds = data_segment();
  r.dx = near_offset(zero_data().bounce_buffer);
  return crt::dos_call(r) == 0;
}

// `length` bytes from the start of `from` into `to`, all or failure.
bool copy_file(uint16_t from, uint16_t to, uint32_t length) {
  uint32_t position = 0;
  if (!file_seek(from, kSeekStart, 0, position)) return false;
  const uint16_t bounce = near_offset(zero_data().bounce_buffer);
  while (length > 0) {
    const uint16_t piece = uint16_t(length < kBounceBufferBytes ? length : kBounceBufferBytes);
    if (read_exact(from, bounce, piece) || write_exact(to, bounce, piece)) return false;
    length -= piece;
  }
  return true;
}

// The picture's folder as DOS 5Ah takes it: everything up to the last '\\', '/' or ':', or
// nothing.
void folder_of(const char* name, char* folder) {
  std::size_t length = 0;
  for (std::size_t i = 0; name[i]; ++i)
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') length = i + 1;
  std::memcpy(folder, name, length);
  folder[length] = 0;
}

}  // namespace

void replace_picture_file(uint16_t name, PictureWriter writer, uint16_t picture) {
  char* temp = zero_data().temp_name;
  folder_of(near_string(name), temp);
  const int temp_handle = crt::create_unique(temp, crt::kOpenBinary);
  if (temp_handle < 0) return crt::set_doserrno(0);
  const uint16_t temp_name = near_offset(temp);

  uint32_t length = 0;
  const bool written = writer(uint16_t(temp_handle), picture) == 0 && file_seek(uint16_t(temp_handle), kSeekEnd, 0, length);
  const int out = written ? crt::open(near_string(name), crt::kAccessWrite | crt::kOpenBinary) : -1;
  if (out >= 0) {
    const bool refilled = cut(uint16_t(out)) && copy_file(uint16_t(temp_handle), uint16_t(out), length);
    const bool closed = crt::close(out) == 0;
    if (!refilled || !closed) {
      // The picture's file is damaged now; the complete new one takes its place.
      crt::close(temp_handle);
      uint16_t error = 0;
      name_call(0x4100, name, 0, &error);
      if (error == 0) name_call(0x5600, temp_name, name);
      return crt::set_doserrno(0);
    }
  }
  crt::close(temp_handle);
  name_call(0x4100, temp_name);
  crt::set_doserrno(0);
}

}  // namespace vumex
