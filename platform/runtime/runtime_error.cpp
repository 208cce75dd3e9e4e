#include "platform/runtime/runtime_error.h"

#include <cstdio>
#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/console.h"

namespace pc::runtime {

void format_runtime_error(char* out, unsigned out_size, int number, const char* place, const char* text) {
  if (out_size == 0) return;
  if (!place || !*place) place = "?";
  if (text && *text)
    std::snprintf(out, out_size, "Runtime error %d at %s: %s.", number, place, text);
  else
    std::snprintf(out, out_size, "Runtime error %d at %s.", number, place);
}

void runtime_error(int number, const char* place, const char* text) {
  char line[200];
  format_runtime_error(line, sizeof line - 2, number, place, text);
  std::strcat(line, "\r\n");
  // Standard output through DOS: the text screen (and whoever reads the program's output).
  uint16_t length = uint16_t(std::strlen(line));
  FarPtr buffer = console::runtime_data(console::kDataScratch);
  for (uint16_t i = 0; i < length; ++i) poke8(buffer + i, uint8_t(line[i]));
  Regs w;
  w.set_ah(0x40);
  w.bx = 1;
  w.cx = length;
  w.ds = buffer.segment;
  w.dx = buffer.offset;
  intr(0x21, w);
  // A DOS exit code is one byte.
  uint8_t status = uint8_t(number & 0xFF);
  Regs e;
  e.ax = uint16_t(0x4C00 | status);
  intr(0x21, e);
  machine().end_process(status);  // only when no DOS answered the exit call
}

}  // namespace pc::runtime
