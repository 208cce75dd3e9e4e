// A small program on the C run-time for behaviour tests. argv[1] chooses what it shows:
//   args ...   prints argc and every argument in brackets
//   text       reads TEXT.TXT by lines, then by characters with put-back and positions,
//              then seeks back to a told position and reads again
//   binary     writes the 256 byte values to BYTES.BIN and reads them back; writes them to
//              TEXT.OUT in text mode and reads that back as text
//   formats    formatted output to standard error
//   leave      opens two streams and ends without closing them
//   memory     prints its block and data segment, then checks the DS:DX of every DOS call
//              of a stream workload against its block
//   break      ignores Ctrl-C through one scripted Ctrl-Break, then lets DOS end it at the next
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/cpu.h"
#include "platform/runtime/crt/crt.h"
#include "tests/crt/crt_probe_image.h"

namespace crt_probe {

using crt::fprintf;
using crt::printf;

// A text with its control bytes shown as \r, \n and \xNN.
std::string escaped(const char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c == '\r' || c == '\n') {
      out += c == '\r' ? "\\r" : "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      static const char hex[] = "0123456789abcdef";
      out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int args_mode(int argc, char** argv) {
  printf("argc %d\n", argc);
  for (int i = 0; i < argc; ++i) printf("[%s]\n", argv[i]);
  return 0;
}

int text_mode() {
  crt::Stream* f = crt::fopen("TEXT.TXT", "r");
  char* line = static_cast<char*>(crt::malloc(64));
  if (!f || !line) return 1;
  while (crt::fgets(line, 64, f)) printf("line [%s]\n", escaped(line, std::strlen(line)).c_str());
  printf("eof %d at %ld\n", crt::feof(f) != 0, crt::ftell(f));
  crt::fseek(f, 0, crt::kSeekSet);
  for (int c; (c = crt::fgetc(f)) != crt::kEof;) {
    const long after = crt::ftell(f);
    crt::ungetc(c, f);
    const long back = crt::ftell(f);
    const int again = crt::fgetc(f);
    const char ch = char(c);
    printf("%ld-%ld %s%s\n", back, after, escaped(&ch, 1).c_str(), again == c ? "" : " LOST");
  }
  crt::fseek(f, 5, crt::kSeekSet);
  const long told = crt::ftell(f);
  crt::fgets(line, 4, f);
  printf("at %ld [%s]", told, line);
  crt::fseek(f, told, crt::kSeekSet);
  crt::fgets(line, 4, f);
  printf(" again [%s]\n", line);
  crt::fclose(f);
  return 0;
}

int binary_mode() {
  uint8_t* out = static_cast<uint8_t*>(crt::malloc(256));
  uint8_t* in = static_cast<uint8_t*>(crt::malloc(300));
  if (!out || !in) return 1;
  for (int i = 0; i < 256; ++i) out[i] = uint8_t(i);
  crt::Stream* f = crt::fopen("BYTES.BIN", "wb");
  printf("wrote %u\n", unsigned(crt::fwrite(out, 1, 256, f)));
  crt::fclose(f);
  f = crt::fopen("BYTES.BIN", "rb");
  const size_t got = crt::fread(in, 1, 300, f);
  printf("read %u %s, eof %d\n", unsigned(got), std::memcmp(in, out, 256) == 0 ? "same" : "DIFFERENT", crt::feof(f));
  crt::fclose(f);
  f = crt::fopen("TEXT.OUT", "w");
  crt::fwrite(out, 1, 256, f);
  crt::fclose(f);
  f = crt::fopen("TEXT.OUT", "r");
  const size_t text = crt::fread(in, 1, 300, f);
  printf("as text %u, eof %d at %ld\n", unsigned(text), crt::feof(f), crt::ftell(f));
  crt::fclose(f);
  return 0;
}

int formats_mode() {
  crt::Stream* err = crt::standard_error();
  fprintf(err, "%s|%d|%u|%x|%X|%c|%ld|%lu|%%\n", "text", -5, 65535, 0xBEEF, 0xBEEF, 'z', -100000L, 4000000000UL);
  fprintf(err, "[%5d][%-5d][%05d][%3s][%-3s][%.2s][%04x]\n", 42, 42, -42, "a", "a", "abc", 0x1F);
  fprintf(err, "[%*s][%*s][%*s][%*d]\n", 4, "ab", -4, "ab", 1, "^", 6, 7);
  fprintf(err, "int is 16 bits: %d %u %x\n", 40000, -1, 0x12345);
  fprintf(err, "*** %s(%d): %s %s\n", "list.scr", 0, "missing", "rate value");
  return 0;
}

int leave_mode() {
  crt::Stream* out = crt::fopen("LEFT.TXT", "w");
  crt::Stream* in = crt::fopen("TEXT.TXT", "r");
  if (!out || !in) return 1;
  crt::fputs("left open\n", out);
  return 3;
}

int memory_mode() {
  const uint16_t psp = pc::current_psp(pc::machine());
  const uint16_t block = pc::peek16(uint16_t(psp - 1), 3);
  printf("block %u ds %u\n", block, unsigned(crt::data_segment() - psp));
  // Every DOS call of a stream workload names memory inside the block.
  int calls = 0, outside = 0;
  pc::Regs r;
  r.ax = 0x3521;
  pc::intr(0x21, r);
  const pc::FarPtr dos{r.bx, r.es};
  const pc::FarPtr hook = pc::make_handler([&](pc::Regs& regs) {
    const uint8_t ah = regs.ah();
    if (ah == 0x09 || ah == 0x3C || ah == 0x3D || ah == 0x3F || ah == 0x40) {
      ++calls;
      const uint32_t at = pc::linear(regs.ds, regs.dx);
      const uint32_t length = ah == 0x3F || ah == 0x40 ? regs.cx : 1;
      if (at < pc::linear(psp, 0) || at + length > pc::linear(uint16_t(psp + block), 0)) ++outside;
    }
    pc::call_handler(dos, regs);
  });
  r = pc::Regs{};
  r.ax = 0x2521;
  r.ds = hook.segment;
  r.dx = hook.offset;
  pc::intr(0x21, r);
  r = pc::Regs{};
  r.ax = 0x0900;
  r.ds = crt::data_segment();
  r.dx = uint16_t(crt::kProgramDataOffset + offsetof(ProbeData, banner));
  pc::intr(0x21, r);
  crt::Stream* f = crt::fopen("WORK.TXT", "w+");
  for (int i = 0; i < 200; ++i) fprintf(f, "line %d\n", i);
  crt::fseek(f, 0, crt::kSeekSet);
  char* line = static_cast<char*>(crt::malloc(32));
  while (line && crt::fgets(line, 32, f)) {
  }
  crt::fclose(f);
  crt::fopen("MISSING.TXT", "r");
  fprintf(crt::standard_error(), "to standard error\n");
  r = pc::Regs{};
  r.ax = 0x2521;
  r.ds = dos.segment;
  r.dx = dos.offset;
  pc::intr(0x21, r);
  printf("calls %d outside %d\n", calls, outside);
  return 0;
}

// Waits, as a program busy with something else, until the machine's clock reaches `seconds`.
void wait_until(double seconds) {
  while (pc::machine().now_seconds() < seconds) pc::idle();
}

int break_mode() {
  pc::Regs r;
  r.ax = 0x3523;
  pc::intr(0x21, r);
  const pc::FarPtr before{r.bx, r.es};
  crt::ignore_break();
  wait_until(1.0);       // a Ctrl-Break comes at 0.5 s
  printf("going on\n");  // DOS's break check at this console write raises INT 23h
  crt::ignore_break(false);
  r = pc::Regs{};
  r.ax = 0x3523;
  pc::intr(0x21, r);
  printf("handler %s\n", pc::FarPtr{r.bx, r.es} == before ? "restored" : "CHANGED");
  wait_until(2.0);  // another at 1.5 s, and DOS's own handler ends the program
  printf("not reached\n");
  return 0;
}

int run(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "args") == 0) return args_mode(argc, argv);
  if (std::strcmp(mode, "text") == 0) return text_mode();
  if (std::strcmp(mode, "binary") == 0) return binary_mode();
  if (std::strcmp(mode, "formats") == 0) return formats_mode();
  if (std::strcmp(mode, "leave") == 0) return leave_mode();
  if (std::strcmp(mode, "memory") == 0) return memory_mode();
  if (std::strcmp(mode, "break") == 0) return break_mode();
  printf("unknown mode\n");
  return 99;
}

}  // namespace crt_probe

int main(int argc, char** argv) { crt::run<crt_probe::kImage, crt_probe::run>(argc, argv, "crt_probe"); }
