/*
 * Serves INT 21h by switching on AH: each call takes its arguments from the caller's registers in
 * Regs and leaves its results there. Short calls are answered in the switch, while handles, memory
 * and directories go to helpers that turn the outcome of files.h, arena.h and paths.h into AX and
 * the carry flag. State in DOS's record joins the calls: the DTA set by 1Ah is where 4Eh and 4Fh
 * work, and the current directory set by 3Bh is the base for relative names. install_interrupts
 * ties the dispatcher to the machine's vectors.
 */
#include "platform/dos/int21.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/arena.h"
#include "platform/dos/critical.h"
#include "platform/dos/ctrl_break.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/drive.h"
#include "platform/dos/exec.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"
#include "platform/dos/psp.h"

namespace pc::dos {

namespace {

constexpr uint16_t kStdout = 1;
constexpr uint32_t kMaxStringBytes = 0x10000;  // 09h never reads past one segment

void succeed(Regs& r) { r.set_carry(false); }
// Replaces AX with the error code, so any result or argument in AX is lost; BX must be set
// separately where a call reports more.
void fail(Regs& r, uint16_t error) {
  r.ax = error;
  r.set_carry(true);
}
// For calls with no result of their own: AX stays as the caller left it on success.
void finish(Regs& r, uint16_t error) { error ? fail(r, error) : succeed(r); }

bool name_at(Machine& m, uint16_t segment, uint16_t offset, std::string& name) {
  return read_dos_name(m, segment, offset, name);
}

// Goes through handle 1 of the process, not straight to console_write. The error and the count
// written are dropped, because 02h and 09h report neither.
void write_stdout(Machine& m, const uint8_t* data, uint16_t count) {
  uint16_t done = 0;
  file_write_bytes(m, kStdout, data, count, done);
}

// The directory is opened on the host before the record changes, so a failed call leaves the
// current directory as it was. With "A\B" current, "..\C" gives the parts A and C and is stored as
// "A\C". The root has no parts, needs no host check and is stored as an empty string.
void change_directory(Machine& m, Regs& r) {
  State& s = state(m);
  std::string name;
  std::vector<std::string> parts;
  if (!name_at(m, r.ds, r.dx, name) || split_dos_path(s.current_dir, name, parts) != 0)
    return fail(r, kErrPathNotFound);
  std::string dir;
  if (!parts.empty()) {
    DriveDir host;
    if (host.open(m, parts) != 0) return fail(r, kErrPathNotFound);
    for (const std::string& p : parts) dir += (dir.empty() ? "" : "\\") + p;
  }
  // Checked before the copy, so the text fits with its NUL; strncpy fills the rest of the copied
  // range with zeros.
  if (dir.size() >= kDirBytes - 4) return fail(r, kErrPathNotFound);
  std::strncpy(s.current_dir, dir.c_str(), kDirBytes - 1);
  succeed(r);
}

void get_directory(Machine& m, Regs& r) {
  State& s = state(m);
  if (r.dl() != 0 && r.dl() != kDriveC + 1) return fail(r, kErrInvalidDrive);
  size_t length = std::strlen(s.current_dir);
  // The bound includes the NUL, so the root is written as a lone zero byte. No drive letter or
  // leading backslash is added, and the offset wraps within the segment.
  for (size_t i = 0; i <= length; ++i) m.write8(linear(r.ds, uint16_t(r.si + i)), uint8_t(s.current_dir[i]));
  r.ax = 0x0100;
  succeed(r);
}

// AX receives a handle or byte count only after the call has succeeded; on failure it holds the
// error code instead.
void handle_call(Machine& m, Regs& r) {
  uint16_t handle = 0, done = 0, info = 0, error = 0;
  std::string name;
  switch (r.ah()) {
    case 0x3C:
      if (!name_at(m, r.ds, r.dx, name)) return fail(r, kErrPathNotFound);
      if ((error = file_create(m, name, handle))) return fail(r, error);
      r.ax = handle;
      return succeed(r);
    case 0x3D:
      if (!name_at(m, r.ds, r.dx, name)) return fail(r, kErrPathNotFound);
      if ((error = file_open(m, name, r.al(), handle))) return fail(r, error);
      r.ax = handle;
      return succeed(r);
    case 0x3E:
      return finish(r, file_close(m, r.bx));
    case 0x3F:
      if ((error = file_read(m, r.bx, linear(r.ds, r.dx), r.cx, done))) return fail(r, error);
      r.ax = done;
      return succeed(r);
    case 0x40:
      if ((error = file_write(m, r.bx, linear(r.ds, r.dx), r.cx, done))) return fail(r, error);
      r.ax = done;
      return succeed(r);
    case 0x42: {
      uint32_t position = 0;
      // The offset is split with its high word in CX, and the new position returns in DX:AX. CX =
      // 1 and DX = 2 make 00010002h.
      if ((error = file_seek(m, r.bx, r.al(), uint32_t(r.cx) << 16 | r.dx, position))) return fail(r, error);
      r.ax = uint16_t(position);
      r.dx = uint16_t(position >> 16);
      return succeed(r);
    }
    case 0x44:
      if ((error = file_ioctl(m, r.al(), r.bx, info))) return fail(r, error);
      // Only subfunction 0 hands back the information word; for the others AX and DX stay
      // untouched.
      if (r.al() == 0) {
        r.dx = info;
        r.ax = info;
      }
      return succeed(r);
  }
}

void memory_call(Machine& m, Regs& r) {
  State& s = state(m);
  uint16_t segment = 0, largest = 0, error = 0;
  switch (r.ah()) {
    case 0x48:
      error = arena_allocate(m, r.bx, s.current_psp, segment, largest);
      // BX tells the caller the largest block it could have had, so a program may ask for FFFFh
      // paragraphs, fail, and ask again with the BX it got. Other errors leave BX alone.
      if (error == kErrInsufficientMemory) r.bx = largest;
      if (error) return fail(r, error);
      r.ax = segment;
      return succeed(r);
    case 0x49:
      return finish(r, arena_free(m, r.es));
    case 0x4A:
      error = arena_resize(m, r.es, r.bx, largest);
      if (error == kErrInsufficientMemory) r.bx = largest;
      return finish(r, error);
  }
}

}  // namespace

// Carry is written only by the calls that end in succeed, fail or finish; simple ones such as 19h,
// 2Fh or 62h leave it as it was.
void int21(Machine& m, Regs& r) {
  State& s = state(m);
  switch (r.ah()) {
    case 0x00:
      // No break follows, here or at 4Ch: the switch relies on terminate_process not coming back.
      terminate_process(m, 0, 0);
    case 0x02: {
      uint8_t c = r.dl();
      write_stdout(m, &c, 1);
      r.set_al(c);
      return;
    }
    case 0x09: {
      std::vector<uint8_t> text;
      for (uint32_t i = 0; i < kMaxStringBytes; ++i) {
        // The offset is cut to 16 bits, so a string that reaches FFFFh goes on at offset 0 of the
        // same segment. The closing '$' is not printed.
        uint8_t c = m.read8(linear(r.ds, uint16_t(r.dx + i)));
        if (c == '$') break;
        text.push_back(c);
      }
      write_stdout(m, text.data(), uint16_t(text.size()));
      r.set_al('$');
      return;
    }
    case 0x0B: {
      // Standard input status: a break waiting is raised first, as on every console call.
      check_break(m);
      Regs key;
      key.ax = 0x0100;
      m.interrupt(0x16, key);
      // INT 16h function 01h only looks at the key and leaves it in the buffer, with the zero flag
      // set when there is none. Characters of an input line not yet consumed count as ready too.
      r.set_al(!key.zero() || s.input_pos < s.input_length ? 0xFF : 0x00);
      return;
    }
    case 0x0E:
      // Another drive is ignored without an error; a program finds out by asking for the current
      // drive with 19h.
      if (r.dl() == kDriveC) s.current_drive = kDriveC;  // only drive C: is there
      r.set_al(kLogicalDrives);
      return;
    case 0x19:
      r.set_al(s.current_drive);
      return;
    case 0x1A:
      // A far pointer is given offset first, then segment.
      s.dta = {r.dx, r.ds};
      return;
    case 0x25:
      m.set_vector(r.al(), {r.dx, r.ds});
      return;
    case 0x2F:
      r.es = s.dta.segment;
      r.bx = s.dta.offset;
      return;
    case 0x30:
      // DOS 5.0; OEM FFh, no serial number.
      r.ax = 0x0005;
      r.bx = 0xFF00;
      r.cx = 0;
      return;
    case 0x35: {
      FarPtr v = m.vector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      return;
    }
    case 0x3B:
      return change_directory(m, r);
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42:
    case 0x44:
      return handle_call(m, r);
    case 0x41: {
      std::string name;
      if (!name_at(m, r.ds, r.dx, name)) return fail(r, kErrPathNotFound);
      return finish(r, file_delete(m, name));
    }
    case 0x47:
      return get_directory(m, r);
    case 0x48:
    case 0x49:
    case 0x4A:
      return memory_call(m, r);
    case 0x4B: {
      if (r.al() != 0) return fail(r, kErrInvalidFunction);
      std::string name;
      if (!name_at(m, r.ds, r.dx, name)) return fail(r, kErrPathNotFound);
      return finish(r, exec_program(m, name, r.es, r.bx));
    }
    case 0x4C:
      terminate_process(m, r.al(), 0);
    case 0x4D:
      r.ax = s.last_return;
      // The return code can be fetched once; a second 4Dh reads 0.
      s.last_return = 0;
      return succeed(r);
    case 0x4E: {
      std::string pattern;
      if (!name_at(m, r.ds, r.dx, pattern)) return fail(r, kErrPathNotFound);
      return finish(r, find_first(m, pattern, uint8_t(r.cx)));
    }
    case 0x4F:
      // Takes no arguments: the search goes on from the record at the current DTA, so a program
      // running several searches must set the matching DTA first.
      return finish(r, find_next(m));
    case 0x56: {
      std::string old_name, new_name;
      if (!name_at(m, r.ds, r.dx, old_name) || !name_at(m, r.es, r.di, new_name)) return fail(r, kErrPathNotFound);
      return finish(r, file_rename(m, old_name, new_name));
    }
    case 0x5A: {
      // The folder at DS:DX gets the new name written after it.
      std::string folder, full_name;
      uint16_t handle = 0;
      if (!name_at(m, r.ds, r.dx, folder)) return fail(r, kErrPathNotFound);
      if (uint16_t error = file_create_unique(m, folder, full_name, handle)) return fail(r, error);
      // Starts at the end of the folder already in the caller's memory and runs one past the name
      // for the NUL. For "C:\T\" (5 characters) and eight digits it writes offsets 5 to 13, so the
      // caller must leave nine bytes of room.
      for (size_t i = folder.size(); i <= full_name.size(); ++i)
        m.write8(linear(r.ds, uint16_t(r.dx + i)), i < full_name.size() ? uint8_t(full_name[i]) : 0);
      r.ax = handle;
      return succeed(r);
    }
    case 0x62:
      r.bx = s.current_psp;
      return;
    default:
      m.trace("dos function %02x is not provided", r.ah());
      r.set_al(0);
      return fail(r, kErrInvalidFunction);
  }
}

// The handlers are registered on every call, but the vectors are set only on a fresh machine;
// otherwise one that a program changed through 25h would be overwritten.
void install_interrupts(Machine& m) {
  FarPtr int21_at = m.register_platform_handler("dos.int21", [&m](Regs& r) { int21(m, r); });
  FarPtr int20_at = m.register_platform_handler("dos.int20", [&m](Regs&) { terminate_process(m, 0, 0); });
  FarPtr int22_at = m.register_platform_handler("dos.int22", [](Regs&) {});
  install_break_handlers(m);
  install_critical_handler(m);
  if (!m.fresh()) return;
  m.set_vector(0x20, int20_at);
  m.set_vector(0x21, int21_at);
  m.set_vector(0x22, int22_at);
}

}  // namespace pc::dos
