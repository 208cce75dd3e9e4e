/*
 * Builds a program's image in its DOS memory block and translates between data-segment offsets and
 * host pointers. start_up resizes the block, zeroes the near area and calls place_image, which
 * writes a signature and the DS value at the start of the code and a State at DS:0000; the heap
 * header and the argument frame follow. detail::state() walks that trail back from the current
 * PSP, so the near and stack functions answer null, false or 0 until place_image has run.
 * start_image is the shorter way for programs that size their own memory, and program_file writes
 * the same layout as an MZ file.
 */
#include "platform/runtime/crt/image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/dos/dos.h"
#include "platform/dos/native_tag.h"
#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/process.h"
#include "platform/runtime/crt/runtime_data.h"

namespace crt {

namespace {

using detail::State;

constexpr uint16_t kPspTopSegment = 0x02;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspTail = 0x80;
constexpr uint16_t kMaxTailBytes = 126;
constexpr uint16_t kTailCopyBytes = 128;     // the tail and its NUL, in the argument frame
constexpr uint16_t kProgramNameBytes = 80;   // argv[0] and its NUL
constexpr uint32_t kMaxEnvironmentBytes = 0x8000;
constexpr uint8_t kExitStartFailed = 255;
constexpr char kNoMemoryText[] = "Not enough memory for the program\r\n";
constexpr uint16_t kNativeTagOffset = 0x10;  // in the code, behind the start-up's words
constexpr uint16_t kMzHeaderBytes = 0x20;

// With 64 arguments this is 128 + 4 + 80 + 128 = 340 bytes of the 352 in the frame. The 4 extra
// bytes are two more words of the vector, one of them for the closing null.
static_assert(kMaxArguments * 2 + 4 + kProgramNameBytes + kTailCopyBytes <= kArgumentFrameBytes,
              "the argument frame holds the vector, argv[0] and the tail");

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_word(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

uint16_t program_psp() {
  pc::Regs r;
  r.ax = 0x6200;
  pc::intr(0x21, r);
  return r.bx;
}

// Ends a start-up that found its memory too small. The message goes out from the PSP's
// tail area, the one part of the block that is certainly there.
[[noreturn]] void not_enough_memory(uint16_t psp) {
  pc::Machine& m = pc::machine();
  m.write_block(pc::linear(psp, kPspTail), kNoMemoryText, sizeof kNoMemoryText - 1);
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = sizeof kNoMemoryText - 1;
  r.ds = psp;
  r.dx = kPspTail;
  pc::intr(0x21, r);
  r.ax = 0x4C00 | kExitStartFailed;
  pc::intr(0x21, r);
  // Keeps the promise not to return: callers go on to use pointers and layouts they have just
  // found unusable.
  m.end_process(kExitStartFailed);
}

// The stream is reset first, so nothing of an earlier state survives beside the flags and handle
// set here.
void set_up_stream(Stream& s, uint8_t handle, uint16_t flags) {
  s = Stream{};
  s.flags = uint16_t(detail::kStreamOpen | detail::kStreamStandard | flags);
  s.handle = handle;
}

// What both start-up forms do: the DGROUP word in the code, the initialised data, and the
// run-time's data with the standard handles and streams.
State& place_image(const Image& image, const Layout& l, uint16_t psp, uint16_t ds, uint32_t top) {
  pc::Machine& m = pc::machine();
  // Both views are fetched before anything is written, so a block that is too small is reported
  // before the image is touched.
  uint8_t* code = m.ram_view(uint16_t(psp + kPspParagraphs), 0, 4);
  uint8_t* data = m.ram_view(ds, 0, l.data_end);
  if (!code || !data) not_enough_memory(psp);
  put_word(code, detail::kCodeSignature);
  put_word(code + 2, ds);
  // Zeroing comes before the copy, so initialised data beyond initial_data_bytes reads as zero. It
  // stops at data_end: in the image-alone form the memory above belongs to the program.
  std::memset(data, 0, l.data_end);
  if (image.initial_data) std::memcpy(data + l.program_data, image.initial_data, image.initial_data_bytes);
  State& s = *new (data) State{};
  s.magic = detail::kStateMagic;
  s.data_segment = ds;
  s.psp = psp;
  // A near offset has 16 bits, so the near area ends at 10000h even in a larger block. The stack
  // pointer starts there, and start_up lowers it afterwards.
  s.near_top = std::min<uint32_t>(top, 0x10000);
  s.stack_pointer = s.near_top;
  s.data_end = l.data_end;
  for (int h = 0; h < kFirstProgramHandle; ++h)
    s.handles[h] = uint8_t(kHandleOpen | (h <= 2 ? kHandleText : 0));
  set_up_stream(s.streams[0], 0, detail::kStreamRead);
  set_up_stream(s.streams[1], 1, detail::kStreamWrite);
  set_up_stream(s.streams[2], 2, detail::kStreamWrite | detail::kStreamThrough);
  return s;
}

// argv[0]: the program's path behind the strings of its environment, "C" when there is none.
void program_name(uint16_t psp, char* out) {
  pc::Machine& m = pc::machine();
  uint16_t env = m.read16(pc::linear(psp, kPspEnvironment));
  std::strcpy(out, "C");
  if (env == 0) return;
  uint32_t at = pc::linear(env, 0);
  // Looks for the two NULs that end the environment; a word count and the path follow them. With
  // "A=1" the NULs are at 3 and 4, the count at 5 and the path at 7, which is i + 4.
  for (uint32_t i = 0; i + 3 < kMaxEnvironmentBytes; ++i) {
    if (m.read8(at + i) != 0 || m.read8(at + i + 1) != 0) continue;
    if (m.read16(at + i + 2) == 0) return;  // no strings follow the environment
    uint32_t name = at + i + 4;
    uint32_t n = 0;
    // Stops at 79 characters to leave room for the NUL, so a longer path is cut.
    for (; n + 1 < kProgramNameBytes; ++n) {
      uint8_t c = m.read8(name + n);
      if (c == 0) break;
      out[n] = char(c);
    }
    out[n] = 0;
    if (n == 0) std::strcpy(out, "C");
    return;
  }
}

// The argument frame at the top of the stack: the near pointers of argv, argv[0] and the
// tail, split at blanks and TABs.
void build_arguments(State& s, const Layout& l) {
  pc::Machine& m = pc::machine();
  // The frame starts at the modelled stack pointer and grows upwards: the vector at +0, argv[0] at
  // +132, the tail at +212. Stack pushes go below it and leave it intact.
  uint16_t vector = l.stack_pointer;
  uint16_t name = uint16_t(vector + (kMaxArguments + 2) * 2);
  uint16_t tail = uint16_t(name + kProgramNameBytes);
  char* name_text = reinterpret_cast<char*>(near_bytes(name, kProgramNameBytes));
  uint8_t* tail_text = near_bytes(tail, kTailCopyBytes);
  program_name(s.psp, name_text);
  uint8_t length = std::min<uint8_t>(m.read8(pc::linear(s.psp, kPspTail)), kMaxTailBytes);
  m.read_block(pc::linear(s.psp, kPspTail + 1), tail_text, length);
  tail_text[length] = 0;
  uint16_t argc = 0;
  auto add = [&](uint16_t offset) { put_word(near_bytes(uint16_t(vector + argc++ * 2), 2), offset); };
  add(name);
  // Blanks become NULs in place, and an argument starts at a non-blank whose left neighbour is
  // already NUL. The tail " a  bc" gives offsets 1 and 4, so argc is 3 with argv[0]. Past 64
  // arguments further runs are dropped, but their blanks are still replaced, so the last one kept
  // ends properly.
  for (uint16_t i = 0; i < length; ++i) {
    bool blank = tail_text[i] == ' ' || tail_text[i] == '\t';
    if (blank) tail_text[i] = 0;
    if (!blank && (i == 0 || tail_text[i - 1] == 0) && argc < kMaxArguments) add(uint16_t(tail + i));
  }
  put_word(near_bytes(uint16_t(vector + argc * 2), 2), 0);
  s.argc = argc;
  s.argv = vector;
}

}  // namespace

namespace detail {

// The lookup is made afresh at each call and follows the current PSP. The signature must match
// before the DS word is believed, and the State must then name the same segment and PSP, so memory
// of a program without this run-time gives null.
State* state() {
  if (!pc::Machine::has_current()) return nullptr;
  pc::Machine& m = pc::machine();
  uint16_t psp = pc::current_psp(m);
  if (psp == 0) return nullptr;
  const uint8_t* code = m.ram_view(uint16_t(psp + kPspParagraphs), 0, 4);
  if (!code || word(code) != kCodeSignature) return nullptr;
  uint16_t ds = word(code + 2);
  uint8_t* data = m.ram_view(ds, 0, sizeof(State));
  if (!data) return nullptr;
  State* s = std::launder(reinterpret_cast<State*>(data));
  if (s->magic != kStateMagic || s->data_segment != ds || s->psp != psp) return nullptr;
  return s;
}

// Hands the code back so that a caller can record and return it in one step; 0 clears the record.
uint16_t record_error(State& s, uint16_t error) {
  s.doserrno = error;
  return error;
}

}  // namespace detail

std::vector<uint8_t> program_file(const Image& image, std::string_view native) {
  const Layout l = layout(image);
  if (!l.valid || !pc::dos::valid_native_name(native)) return {};
  const uint32_t code = uint32_t(l.code_paragraphs) * kParagraphBytes;
  const uint32_t load = code + l.data_end;
  std::vector<uint8_t> file(kMzHeaderBytes + load, 0);
  uint8_t* h = file.data();
  h[0] = 'M';
  h[1] = 'Z';
  // The size is stated as whole and part pages of 512 bytes. An image of 256 code bytes and no
  // program data makes 32 + 256 + 1024 = 1312 bytes: 3 pages, with 288 bytes in the last.
  put_word(h + 0x02, uint16_t(file.size() % 512));
  put_word(h + 0x04, uint16_t((file.size() + 511) / 512));
  put_word(h + 0x08, kMzHeaderBytes / kParagraphBytes);
  // What the block needs beyond the bytes in the file. With a stack of 864 bytes that same image
  // has a block of 150 paragraphs; less 16 for the PSP and 80 loaded, 54 remain, which is the
  // stack.
  put_word(h + 0x0A, uint16_t(l.block_paragraphs - kPspParagraphs - paragraphs_of(load)));  // minimum extra
  put_word(h + 0x0C, 0xFFFF);                                                              // maximum extra
  put_word(h + 0x0E, l.code_paragraphs);                         // SS = DS
  // A full segment has its top at 10000h, which is stored as SP 0; the first push then wraps to
  // FFFEh.
  put_word(h + 0x10, uint16_t(l.stack_top));                     // SP
  put_word(h + 0x18, kMzHeaderBytes);                            // no relocations
  std::vector<uint8_t> module(file.begin() + kMzHeaderBytes, file.end());
  pc::dos::write_native_tag(module, kNativeTagOffset, native);
  if (image.initial_data)
    std::memcpy(module.data() + code + l.program_data, image.initial_data, image.initial_data_bytes);
  std::copy(module.begin(), module.end(), file.begin() + kMzHeaderBytes);
  return file;
}

void start_up(const Image& image) {
  const Layout l = layout(image);
  uint16_t psp = program_psp();
  // A layout that is not valid, or an image of the other start-up form, ends the same way as a
  // lack of memory.
  if (!l.valid || image.start_up != StartUp::runtime) not_enough_memory(psp);
  pc::Regs r;
  r.ax = 0x4A00;
  r.es = psp;
  r.bx = l.block_paragraphs;
  pc::intr(0x21, r);
  if (r.carry()) not_enough_memory(psp);
  uint16_t ds = uint16_t(psp + kPspParagraphs + l.code_paragraphs);
  // The whole near area starts as zeros: zero data, heap and stack.
  uint8_t* near = pc::machine().ram_view(ds, 0, l.stack_top);
  if (!near) not_enough_memory(psp);
  // Must run before place_image, since it would wipe the State and the initialised data.
  std::memset(near, 0, l.stack_top);
  State& s = place_image(image, l, psp, ds, l.stack_top);
  // Moves the stack pointer below the argument frame, while near_top stays at the stack top so
  // that near_bytes still reaches the frame.
  s.stack_pointer = l.stack_pointer;
  // The smallest usable heap is a 2-byte header and a 2-byte block. The header holds the size with
  // bit 0 clear, meaning free: a heap of 100h bytes starts with FEh.
  if (l.heap_end - l.heap >= 4) {
    s.heap = l.heap;
    s.heap_end = l.heap_end;
    put_word(near_bytes(l.heap, 2), uint16_t(l.heap_end - l.heap - 2));  // one free block
  }
  build_arguments(s, l);
}

int argument_count() {
  State* s = detail::state();
  return s ? s->argc : 0;
}

// The vector lies in program memory and may have changed since start-up, so slot and text are
// checked at each call. For an offset past the near top the subtraction wraps, but near_bytes
// refuses the offset before memchr runs.
char* argument(int index) {
  State* s = detail::state();
  if (!s || index < 0 || index >= s->argc) return nullptr;
  const uint8_t* slot = near_bytes(uint16_t(s->argv + index * 2), 2);
  if (!slot) return nullptr;
  uint16_t offset = word(slot);
  // The text must end inside the data segment.
  uint8_t* text = near_bytes(offset, std::min<uint32_t>(s->near_top, 0x10000) - offset);
  if (!text || !std::memchr(text, 0, std::min<uint32_t>(s->near_top, 0x10000) - offset)) return nullptr;
  return reinterpret_cast<char*>(text);
}

void start(const Image& image, int (*main)(int, char**)) {
  start_up(image);
  // One slot more than the largest argc, so argv[argc] is null. The pointers lead into the data
  // segment, so a change to an argument changes the program's memory.
  std::array<char*, kMaxArguments + 1> argv{};
  int argc = argument_count();
  for (int i = 0; i < argc; ++i) argv[size_t(i)] = argument(i);
  exit(main(argc, argv.data()));
}

void start_image(const Image& image) {
  const Layout l = layout(image);
  uint16_t psp = program_psp();
  if (!l.valid || image.start_up != StartUp::own) not_enough_memory(psp);
  // The PSP holds the segment just past the block, so the block is measured as DOS gave it and is
  // not resized.
  uint16_t top = pc::machine().read16(pc::linear(psp, kPspTopSegment));
  if (top <= psp || uint16_t(top - psp) < l.block_paragraphs) not_enough_memory(psp);
  uint16_t ds = uint16_t(psp + kPspParagraphs + l.code_paragraphs);
  // The distance may exceed a segment: with top A000h and DS 2000h it is 80000h bytes, which
  // place_image cuts to 10000h.
  place_image(image, l, psp, ds, uint32_t(top - ds) * kParagraphBytes);
}

uint16_t data_segment() {
  State* s = detail::state();
  return s ? s->data_segment : 0;
}

uint32_t near_top() {
  State* s = detail::state();
  return s ? s->near_top : 0;
}

// A top below the end of the State is refused, as the run-time's own data would fall outside the
// near area. The stack pointer is reset too, so this belongs before any stack_push.
bool set_near_top(uint32_t top) {
  State* s = detail::state();
  if (!s || top > 0x10000 || top < sizeof(State)) return false;
  s->near_top = top;
  s->stack_pointer = top;
  return true;
}

uint8_t* near_bytes(uint16_t offset, uint32_t count) {
  State* s = detail::state();
  if (!s) return nullptr;
  const uint32_t top = std::min<uint32_t>(s->near_top, 0x10000);
  // Testing the offset first keeps the subtraction from wrapping. With the top at 10000h, offset
  // FFFFh allows one byte but not two.
  if (offset > top || count > top - offset) return nullptr;
  return pc::machine().ram_view(s->data_segment, offset, count);
}

bool near_offset(const void* pointer, uint32_t count, uint16_t& offset) {
  State* s = detail::state();
  if (!s || !pointer) return false;
  const uint32_t top = std::min<uint32_t>(s->near_top, 0x10000);
  const uint8_t* base = pc::machine().ram_view(s->data_segment, 0, top);
  if (!base) return false;
  // Compared as integers, because the pointer may belong to an unrelated host object and ordering
  // such pointers has no defined result. `offset` is written only on success.
  const uintptr_t p = reinterpret_cast<uintptr_t>(pointer), b = reinterpret_cast<uintptr_t>(base);
  if (p < b || p - b >= top) return false;
  const uint32_t at = uint32_t(p - b);
  if (count > top - at) return false;
  offset = uint16_t(at);
  return true;
}

uint16_t stack_pointer() {
  State* s = detail::state();
  return s ? uint16_t(s->stack_pointer) : 0;
}

uint16_t stack_push(uint16_t bytes) {
  State* s = detail::state();
  if (!s) return 0;
  const uint32_t even = round_up(bytes, 2);
  const uint32_t floor = s->data_end;  // the stack never reaches the initialised data
  // The first test keeps the subtraction from wrapping. From 10000h a push of 5 bytes takes 6 and
  // gives FFFAh; since data_end is at least 400h, no push of one byte or more can succeed with the
  // offset 0 that means failure.
  if (s->stack_pointer < even || s->stack_pointer - even < floor) return 0;
  s->stack_pointer -= even;
  return uint16_t(s->stack_pointer);
}

}  // namespace crt
