#include "platform/runtime/crt/process.h"

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/runtime_data.h"
#include "platform/runtime/crt/streams.h"

namespace crt {

void exit(int status) {
  detail::close_streams();
  close_open_handles();
  pc::Regs r;
  r.ax = uint16_t(0x4C00 | (status & 0xFF));
  pc::intr(0x21, r);
  pc::machine().end_process(status & 0xFF);  // only when no DOS answered
}

void ignore_break(bool ignore) {
  detail::State* s = detail::state();
  if (!s) return;
  pc::Regs r;
  if (s->break_saved.is_null()) {
    r.ax = 0x3523;
    detail::dos(*s, r);
    s->break_saved = {r.bx, r.es};
  }
  if (ignore && s->break_ignore.is_null()) {
    // Returning from INT 23h with the carry clear tells DOS to go on with the interrupted call.
    s->break_ignore = pc::make_handler([](pc::Regs& regs) { regs.set_carry(false); });
  }
  const pc::FarPtr target = ignore ? s->break_ignore : s->break_saved;
  r = pc::Regs{};
  r.ax = 0x2523;
  r.ds = target.segment;
  r.dx = target.offset;
  detail::dos(*s, r);
}

}  // namespace crt
