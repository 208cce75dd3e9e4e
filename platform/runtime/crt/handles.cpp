/*
 * Puts C-style open, close, write and mode switching on top of INT 21h, with one flag byte per
 * handle in the run-time's State. The public functions look that state up through detail::state(),
 * refuse bad handles or buffers with a recorded error, and pass the rest to DOS through
 * detail::dos, which records the answer. open and create_unique hand a new handle to adopt_handle;
 * the text flag set there later sends write through write_text instead of straight to DOS. DOS
 * takes buffers as DS offsets, so expanded text and names from elsewhere go by way of the shared
 * scratch area.
 */
#include "platform/runtime/crt/handles.h"

#include <array>
#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/image.h"
#include "platform/runtime/crt/runtime_data.h"

namespace crt {

namespace {

using detail::State;

constexpr uint16_t kErrFileNotFound = 2;
constexpr uint16_t kErrTooManyOpenFiles = 4;
constexpr uint8_t kAccessMask = 0x07;
constexpr uint16_t kIoctlDevice = 0x0080;  // device information: a character device
constexpr uint32_t kMaxPathBytes = 128;
constexpr uint32_t kUniqueNameBytes = 9;  // what 5Ah writes after the folder: eight digits and a NUL

uint16_t scratch_offset() { return uint16_t(offsetof(State, scratch)); }

// Writes bytes of the data segment with every LF turned into CR LF, through the scratch
// area. `taken` is the number of the caller's bytes that went out.
uint16_t write_text(State& s, uint8_t handle, const uint8_t* data, uint16_t count, uint16_t& taken) {
  taken = 0;
  // Marks the inserted CRs so that a short write can be counted in the caller's bytes: "a\nb"
  // fills the scratch area with a, CR, LF, b, and if DOS takes 2 of the 4, `taken` becomes 1.
  std::array<bool, detail::kScratchBytes> added{};  // the CR is the run-time's, not the caller's
  uint16_t filled = 0;
  auto flush = [&]() -> uint16_t {
    uint16_t done = 0;
    if (uint16_t e = detail::dos_write(s, handle, scratch_offset(), filled, done)) return e;
    for (uint16_t i = 0; i < done; ++i) taken = uint16_t(taken + !added[i]);
    bool short_write = done < filled;
    filled = 0;
    added.fill(false);
    // FFFFh is an internal mark for a short write. It stops the loop, and both places that call
    // flush turn it into 0, so a full disk shows as a smaller `taken`, not as an error.
    return short_write ? uint16_t(0xFFFF) : uint16_t(0);
  };
  for (uint16_t i = 0; i < count; ++i) {
    // Room for two bytes is kept before the byte is looked at, so a CR and its LF always leave in
    // the same DOS call.
    if (filled + 2u > detail::kScratchBytes)
      if (uint16_t e = flush()) return e == 0xFFFF ? 0 : e;
    if (data[i] == '\n') {
      added[filled] = true;
      s.scratch[filled++] = '\r';
    }
    s.scratch[filled++] = data[i];
  }
  if (filled == 0) return 0;
  uint16_t e = flush();
  return e == 0xFFFF ? 0 : e;
}

}  // namespace

namespace detail {

// AX is an error code only when DOS sets carry. Otherwise it is a result, and the 0 recorded here
// clears an earlier error.
uint16_t dos(State& s, pc::Regs& r) {
  pc::intr(0x21, r);
  return record_error(s, r.carry() ? r.ax : 0);
}

namespace {

// 3Fh or 40h with DS:DX in the data segment.
uint16_t transfer(State& s, uint16_t function, uint8_t handle, uint16_t offset, uint16_t count, uint16_t& done) {
  pc::Regs r;
  r.ax = function;
  r.bx = handle;
  r.cx = count;
  r.ds = s.data_segment;
  r.dx = offset;
  uint16_t e = dos(s, r);
  // After a failure AX holds the error code, which must not pass for a byte count.
  done = e ? 0 : r.ax;
  return e;
}

}  // namespace

uint16_t dos_read(State& s, uint8_t handle, uint16_t offset, uint16_t count, uint16_t& done) {
  return transfer(s, 0x3F00, handle, offset, count, done);
}

uint16_t dos_write(State& s, uint8_t handle, uint16_t offset, uint16_t count, uint16_t& done) {
  return transfer(s, 0x4000, handle, offset, count, done);
}

// The offset goes in split over CX:DX and the new position comes back in DX:AX: 12345h is sent as
// CX = 1, DX = 2345h. On failure `position` keeps the value it had.
uint16_t dos_seek(State& s, uint8_t handle, uint8_t origin, uint32_t offset, uint32_t& position) {
  pc::Regs r;
  r.ax = uint16_t(0x4200 | origin);
  r.bx = handle;
  r.cx = uint16_t(offset >> 16);
  r.dx = uint16_t(offset);
  uint16_t e = dos(s, r);
  if (!e) position = uint32_t(r.dx) << 16 | r.ax;
  return e;
}

// A copied name stays in the scratch area only until write_text or the next copied name overwrites
// it, so the offset has to reach DOS before either runs.
bool dos_name(State& s, const char* name, uint16_t& offset) {
  // In place when the whole name, NUL included, lies in the data segment.
  const size_t length = strnlen(name, kScratchBytes);
  if (length < kScratchBytes && near_offset(name, uint32_t(length + 1), offset)) return true;
  if (length >= kScratchBytes) {
    record_error(s, kErrPathNotFound);
    return false;
  }
  std::memcpy(s.scratch, name, length + 1);
  offset = scratch_offset();
  return true;
}

// The range is tested before the table is read, so a negative or oversized handle simply counts as
// not open.
bool handle_open(const State& s, int handle) {
  return handle >= 0 && handle < kHandleSlots && (s.handles[handle] & kHandleOpen);
}

}  // namespace detail

namespace {

// A handle DOS just gave: marked open in the table (text mode unless kOpenBinary), or given
// back when the table has no slot for it.
int adopt_handle(State& s, uint16_t handle, int flags) {
  // Handle 32 and above has no slot, so close would refuse it later. It goes back to DOS at once
  // and the caller sees error 4.
  if (handle >= kHandleSlots) {
    pc::Regs c;
    c.ax = 0x3E00;
    c.bx = handle;
    pc::intr(0x21, c);
    detail::record_error(s, kErrTooManyOpenFiles);
    return -1;
  }
  pc::Regs info;
  info.ax = 0x4400;
  info.bx = handle;
  // A failed IOCTL just leaves the device flag clear; the 0 recorded below keeps its error from
  // showing after a successful open.
  bool device = detail::dos(s, info) == 0 && (info.dx & kIoctlDevice);
  s.handles[handle] = uint8_t(kHandleOpen | (flags & kOpenBinary ? 0 : kHandleText) | (device ? kHandleDevice : 0));
  detail::record_error(s, 0);
  return handle;
}

}  // namespace

uint16_t doserrno() {
  State* s = detail::state();
  return s ? s->doserrno : 0;
}

void set_doserrno(uint16_t error) {
  if (State* s = detail::state()) s->doserrno = error;
}

uint16_t dos_call(pc::Regs& r) {
  State* s = detail::state();
  if (!s) {
    pc::intr(0x21, r);
    return r.carry() ? r.ax : 0;
  }
  return detail::dos(*s, r);
}

int open(const char* name, int flags) {
  State* s = detail::state();
  if (!s) return -1;
  const uint8_t mode = uint8_t(flags);
  // Of the eight values the access bits can hold, 3 to 7 are refused here without asking DOS.
  if ((mode & kAccessMask) > kAccessReadWrite) {
    detail::record_error(*s, kErrInvalidAccess);
    return -1;
  }
  uint16_t offset = 0;
  if (!name || !detail::dos_name(*s, name, offset)) {
    if (!name) detail::record_error(*s, kErrPathNotFound);
    return -1;
  }
  pc::Regs r;
  // Starting from "file not found" lets the create step run when create and truncate together skip
  // the open. After a real open only error 2 leads to 3Ch, which empties an existing file, so any
  // other failure is returned as it is.
  uint16_t error = kErrFileNotFound;
  if (!(flags & kOpenCreate) || !(flags & kOpenTruncate)) {
    r.ax = uint16_t(0x3D00 | mode);
    r.ds = s->data_segment;
    r.dx = offset;
    error = detail::dos(*s, r);
  }
  if (error == kErrFileNotFound && (flags & kOpenCreate)) {
    r = pc::Regs{};
    r.ax = 0x3C00;
    r.cx = 0;  // normal attributes
    r.ds = s->data_segment;
    r.dx = offset;
    error = detail::dos(*s, r);
  }
  if (error) return -1;
  return adopt_handle(*s, r.ax, flags);
}

int create_unique(char* folder, int flags) {
  State* s = detail::state();
  if (!s) return -1;
  uint16_t offset = 0;
  // DOS writes the name into the caller's own buffer, so there is no copy through the scratch area
  // and the room must lie in the data segment. For "C:\" that is 3 + 9 = 12 bytes.
  if (!folder || !near_offset(folder, uint32_t(strnlen(folder, kMaxPathBytes) + kUniqueNameBytes), offset)) {
    detail::record_error(*s, kErrInvalidBlock);
    return -1;
  }
  pc::Regs r;
  r.ax = 0x5A00;
  r.cx = 0;  // normal attributes
  r.ds = s->data_segment;
  r.dx = offset;
  if (detail::dos(*s, r)) return -1;
  return adopt_handle(*s, r.ax, flags);
}

int close(int handle) {
  State* s = detail::state();
  if (!s) return -1;
  if (!detail::handle_open(*s, handle)) {
    detail::record_error(*s, kErrInvalidHandle);
    return -1;
  }
  // Cleared before the call, so the slot is free even when DOS reports an error, and a second
  // close is refused here.
  s->handles[handle] = 0;
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = uint16_t(handle);
  return detail::dos(*s, r) ? -1 : 0;
}

int write(int handle, const void* buffer, unsigned count) {
  State* s = detail::state();
  if (!s) return -1;
  if (!detail::handle_open(*s, handle)) {
    detail::record_error(*s, kErrInvalidHandle);
    return -1;
  }
  uint16_t offset = 0;
  if (count > 0xFFFF || !buffer || !near_offset(buffer, count, offset)) {
    detail::record_error(*s, kErrInvalidBlock);
    return -1;
  }
  if (count == 0) return 0;  // DOS would cut the file at the position: not a C write
  uint16_t done = 0;
  // The text path reads through the host pointer, because the bytes are copied to the scratch area
  // first; the binary path gives DOS the caller's offset directly.
  uint16_t error = s->handles[handle] & kHandleText
                       ? write_text(*s, uint8_t(handle), static_cast<const uint8_t*>(buffer), uint16_t(count), done)
                       : detail::dos_write(*s, uint8_t(handle), offset, uint16_t(count), done);
  return error ? -1 : done;
}

int setmode(int handle, int mode) {
  State* s = detail::state();
  if (!s) return -1;
  if (!detail::handle_open(*s, handle)) {
    detail::record_error(*s, kErrInvalidHandle);
    return -1;
  }
  if (mode != kModeText && mode != kModeBinary) {
    detail::record_error(*s, kErrInvalidFunction);
    return -1;
  }
  // Only the text bit changes; the open and device bits stay, and a successful switch leaves the
  // recorded error alone.
  uint8_t& flags = s->handles[handle];
  int previous = flags & kHandleText ? kModeText : kModeBinary;
  flags = uint8_t(mode == kModeText ? flags | kHandleText : flags & ~kHandleText);
  return previous;
}

uint8_t handle_flags(int handle) {
  State* s = detail::state();
  if (!s || handle < 0 || handle >= kHandleSlots) return 0;
  return s->handles[handle];
}

// A failed close does not stop the loop, and the recorded error afterwards is that of the last
// handle closed.
void close_open_handles() {
  State* s = detail::state();
  if (!s) return;
  for (int h = kFirstProgramHandle; h < kHandleSlots; ++h)
    if (s->handles[h] & kHandleOpen) close(h);
}

}  // namespace crt
