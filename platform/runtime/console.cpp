/*
 * Gives a DOS program its text screen, keyboard, file and heap calls, through BIOS and DOS
 * interrupts and direct writes to video memory. state() finds the calling process's entry, which
 * keeps its colour, pending key, text buffer slots and PSP between calls; runtime_data() places
 * names and buffers in memory reached from that PSP. Cursor and screen size are not kept but read
 * afresh from the BIOS data area, so a mode change made elsewhere is noticed. Text files are read
 * through one buffer per slot and end at Ctrl-Z, while byte files compare their position with the
 * size found at opening.
 */
#include "platform/runtime/console.h"

#include <algorithm>
#include <cstring>

#include "platform/bios/bda.h"
#include "platform/machine/cpu.h"
#include "platform/runtime/runtime_error.h"

namespace pc::console {

namespace {

constexpr uint16_t kColourTextSegment = 0xB800;
constexpr uint16_t kMonoTextSegment = 0xB000;

constexpr uint8_t kBel = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kDefaultAttribute = 0x07;

// I/O result for an operation on a file that is not open.
constexpr int kFileNotOpen = 103;
// These two are DOS's own error codes, so callers can treat them like a code that came back in AX.
constexpr int kTooManyOpenFiles = 4;
constexpr int kPathNotFound = 3;

// The BIOS video mode (without the keep-memory bit), and whether it is a text mode.
uint8_t bios_mode() { return peek8(bda::kSegment, bda::kVideoMode) & 0x7F; }
bool is_text_mode(uint8_t mode) { return mode <= 3 || mode == kMonochrome80; }

// One program's console; the table holds the programs of the machine that use it.
struct ProgramConsole {
  uint32_t serial = 0;        // the owning process; 0 = free
  uint8_t attribute = kDefaultAttribute;
  // Set between the two halves of an extended key: the 0 has been returned, the scan code has not.
  bool has_pending_key = false;
  uint8_t pending_key = 0;
  uint8_t text_slots_used = 0;  // bit n: text file buffer n is in use
  uint16_t psp = 0;
  bool memory_released = false;
};

struct ConsoleTable {
  ProgramConsole programs[8];
};

// The first call of a process fills its entry, asking DOS for the PSP; later calls only find it by
// serial. When all eight entries are taken, the lowest serial gives way: with 5 to 12 in the
// table, the entry of 5 is reused.
ProgramConsole& state() {
  Machine& m = machine();
  ConsoleTable& table = m.record<ConsoleTable>("runtime.console");
  uint32_t serial = m.process_serial();
  ProgramConsole* slot = nullptr;
  for (ProgramConsole& p : table.programs) {
    if (p.serial == serial) return p;
    // A free entry, or else the oldest program's (it has ended long ago).
    if (!slot || (slot->serial != 0 && p.serial < slot->serial)) slot = &p;
  }
  *slot = ProgramConsole{};
  slot->serial = serial;
  Regs r;
  r.set_ah(0x62);
  intr(0x21, r);
  slot->psp = r.bx;
  // The start-up attribute is the one of the cell under the cursor in a text screen.
  if (is_text_mode(bios_mode())) {
    Regs v;
    v.set_ah(0x08);
    v.set_bh(peek8(bda::kSegment, bda::kActivePage));
    intr(0x10, v);
    // Attribute 0 would write black on black, so the default 07h stays in that case.
    if (v.ah() != 0) slot->attribute = v.ah();
  }
  return *slot;
}

// A snapshot of the current mode's layout; it must be taken again after a mode or font change,
// since rows, columns and segment may differ.
struct Screen {
  bool text = false;
  uint16_t segment = kColourTextSegment;
  uint16_t page_start = 0;
  uint8_t page = 0;
  int columns = 80;
  int rows = 25;
};

Screen current_screen() {
  Screen s;
  uint8_t mode = bios_mode();
  s.text = is_text_mode(mode);
  s.segment = mode == kMonochrome80 ? kMonoTextSegment : kColourTextSegment;
  s.page_start = peek16(bda::kSegment, bda::kPageStart);
  s.page = peek8(bda::kSegment, bda::kActivePage) & 7;
  s.columns = peek16(bda::kSegment, bda::kColumns);
  if (s.columns <= 0 || s.columns > 132) s.columns = 80;
  s.rows = peek8(bda::kSegment, bda::kRowsMinusOne) + 1;
  if (s.rows < 2) s.rows = 25;  // a BIOS that keeps no row count
  return s;
}

struct Cursor {
  int column = 0;  // 0-based
  int row = 0;
};

// The BIOS word holds the row in its high byte and the column in its low byte: 0x184F is column
// 79, row 24. Both are cut to the screen, so that a stale position cannot lead to writes outside
// the page.
Cursor bios_cursor(const Screen& s) {
  uint16_t pos = peek16(bda::kSegment, uint16_t(bda::kCursorPositions + s.page * 2));
  Cursor c{pos & 0xFF, pos >> 8};
  c.column = std::min(c.column, s.columns - 1);
  c.row = std::min(c.row, s.rows - 1);
  return c;
}

void set_bios_cursor(const Screen& s, Cursor c) {
  Regs r;
  r.set_ah(0x02);
  r.set_bh(s.page);
  r.set_dh(uint8_t(c.row));
  r.set_dl(uint8_t(c.column));
  intr(0x10, r);
}

// Each cell takes two bytes, character then attribute: in 80 columns, column 2 of row 1 lies (80 +
// 2) * 2 = 164 bytes after the page start.
uint16_t cell_offset(const Screen& s, int column, int row) {
  return uint16_t(s.page_start + (row * s.columns + column) * 2);
}

void fill_row(const Screen& s, int row, uint8_t attribute) {
  for (int x = 0; x < s.columns; ++x) poke16(s.segment, cell_offset(s, x, row), uint16_t(' ' | attribute << 8));
}

// Moves every row up by one and blanks the last with the text attribute.
void scroll_up(const Screen& s, uint8_t attribute) {
  // Going from the top down, each row is copied before the next step overwrites it; the other
  // direction would spread the last row over the screen.
  for (int y = 1; y < s.rows; ++y)
    for (int x = 0; x < s.columns; ++x)
      poke16(s.segment, cell_offset(s, x, y - 1), peek16(s.segment, cell_offset(s, x, y)));
  fill_row(s, s.rows - 1, attribute);
}

// Changes the row only; the column stays, which is why a line end is written as CR and LF. On the
// last row the picture moves instead of the cursor.
void line_feed(const Screen& s, Cursor& c, uint8_t attribute) {
  if (c.row + 1 < s.rows) {
    ++c.row;
  } else {
    scroll_up(s, attribute);
  }
}

void sound_bell(const Screen& s) {
  Regs r;
  r.ax = 0x0E00 | kBel;
  r.set_bh(s.page);
  intr(0x10, r);
}

// One byte at cursor `c` of a text screen; the BIOS cursor is set by the caller.
void put_char(const Screen& s, Cursor& c, uint8_t ch, uint8_t attribute) {
  switch (ch) {
    case kBel: sound_bell(s); return;
    case kBackspace: if (c.column > 0) --c.column; return;
    case kCarriageReturn: c.column = 0; return;
    case kLineFeed: line_feed(s, c, attribute); return;
    default: break;
  }
  poke16(s.segment, cell_offset(s, c.column, c.row), uint16_t(ch | attribute << 8));
  // The wrap comes at once, not with the next character, so the column stays below s.columns;
  // filling the bottom right cell scrolls the screen.
  if (++c.column >= s.columns) {
    c.column = 0;
    line_feed(s, c, attribute);
  }
}

// Outside a text mode the characters go through the BIOS teletype.
void teletype(uint8_t ch, uint8_t attribute) {
  Screen s = current_screen();
  Regs r;
  r.ax = uint16_t(0x0E00 | ch);
  r.set_bh(s.page);
  r.set_bl(attribute);
  intr(0x10, r);
}

// Colour, layout and cursor are read once for the whole text, and the BIOS cursor is set once at
// its end. In a graphics mode the BIOS teletype moves the cursor itself.
void write_bytes(std::string_view text) {
  uint8_t attribute = state().attribute;
  Screen s = current_screen();
  if (!s.text) {
    for (char ch : text) teletype(uint8_t(ch), attribute);
    return;
  }
  Cursor c = bios_cursor(s);
  for (char ch : text) put_char(s, c, uint8_t(ch), attribute);
  set_bios_cursor(s, c);
}

// Puts a DOS name into the scratch area as ASCIIZ; false when it does not fit.
bool put_name(const char* name) {
  // The name needs n + 1 bytes with its NUL, which the loop copies too, so n must stay below
  // kScratchBytes.
  size_t n = std::strlen(name);
  if (n >= kScratchBytes) return false;
  FarPtr p = runtime_data(kDataScratch);
  for (size_t i = 0; i <= n; ++i) poke8(p + uint16_t(i), uint8_t(name[i]));
  return true;
}

int dos_open_read(const char* name, uint16_t& handle) {
  if (!put_name(name)) return kPathNotFound;
  FarPtr p = runtime_data(kDataScratch);
  Regs r;
  r.ax = 0x3D00;
  r.ds = p.segment;
  r.dx = p.offset;
  intr(0x21, r);
  if (r.carry()) return r.ax;
  handle = r.ax;
  return 0;
}

// On an error read_count is left as the caller set it, so callers start it at 0.
int dos_read(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& read_count) {
  Regs r;
  r.set_ah(0x3F);
  r.bx = handle;
  r.cx = count;
  r.ds = buffer.segment;
  r.dx = buffer.offset;
  intr(0x21, r);
  if (r.carry()) return r.ax;
  read_count = std::min(r.ax, count);
  return 0;
}

int dos_close(uint16_t handle) {
  Regs r;
  r.set_ah(0x3E);
  r.bx = handle;
  intr(0x21, r);
  return r.carry() ? r.ax : 0;
}

// The distance goes in CX:DX and the new position comes back in DX:AX; origin 0 counts from the
// start of the file, 2 from its end.
int dos_seek(uint16_t handle, uint8_t origin, uint32_t distance, uint32_t& position) {
  Regs r;
  r.ax = uint16_t(0x4200 | origin);
  r.bx = handle;
  r.cx = uint16_t(distance >> 16);
  r.dx = uint16_t(distance);
  intr(0x21, r);
  if (r.carry()) return r.ax;
  position = uint32_t(r.dx) << 16 | r.ax;
  return 0;
}

FarPtr text_buffer(uint8_t slot) { return runtime_data(uint16_t(kDataTextBuffers + slot * kTextBufferBytes)); }

int fill_text_buffer(TextFile& f) {
  uint16_t n = 0;
  if (int e = dos_read(f.handle, text_buffer(f.slot), kTextBufferBytes, n)) return e;
  f.position = 0;
  f.count = n;
  // A read of 0 bytes is the end of the file; the flag keeps later calls from asking DOS again.
  if (n == 0) f.physical_end = true;
  return 0;
}

// The byte at the read position, reading the next block when the buffer is used up;
// Ctrl-Z at the end of the text (and when the file is not open or cannot be read).
int next_text_byte(TextFile& f, uint8_t& c) {
  // Set before anything can fail, so a caller that ignores the error code sees the end of the text
  // and its loop stops.
  c = kCtrlZ;
  if (!f.open) return kFileNotOpen;
  if (f.position >= f.count && !f.physical_end) {
    if (int e = fill_text_buffer(f)) return e;
  }
  if (f.position < f.count) c = peek8(text_buffer(f.slot) + f.position);
  return 0;
}

}  // namespace

void start_console() { state(); }

// ---- text modes ----

void set_text_mode(uint16_t mode) {
  // Must come before the mode change: a first call takes the start-up colour from the screen,
  // which the change clears.
  state();
  Regs r;
  r.ax = uint16_t(mode & 0x7F);
  intr(0x10, r);
  if (mode & kFont8x8) {
    Regs f;
    f.ax = 0x1112;
    f.set_bl(0);
    intr(0x10, f);
  }
  // Read only now, because the 8x8 font changes the number of rows.
  Screen s = current_screen();
  set_bios_cursor(s, Cursor{});
}

void select_text_screen() {
  set_text_mode(bios_mode() == kMonochrome80 ? kMonochrome80 : kColour80);
}

int screen_columns() { return current_screen().columns; }
int screen_rows() { return current_screen().rows; }

// ---- colours ----

uint8_t text_attribute() { return state().attribute; }
void set_text_attribute(uint8_t attribute) { state().attribute = attribute; }
void set_text_color(uint8_t colour) {
  ProgramConsole& p = state();
  // Keeps the background (bits 4-6) and replaces foreground and blink: 0x1F with colour 0x0E gives
  // 0x1E, with 0x8C gives 0x9C.
  p.attribute = uint8_t((p.attribute & 0x70) | (colour & 0x8F));
}

// ---- output ----

void write_char(uint8_t c) {
  char ch = char(c);
  write_bytes(std::string_view(&ch, 1));
}
void write_string(std::string_view text) { write_bytes(text); }
void write_line_end() { write_bytes("\r\n"); }
void write_line(std::string_view text) {
  write_bytes(text);
  write_line_end();
}

void clear_screen() {
  uint8_t attribute = state().attribute;
  Screen s = current_screen();
  if (s.text) {
    for (int y = 0; y < s.rows; ++y) fill_row(s, y, attribute);
  } else {
    Regs r;
    // Function 06h with a line count of 0 blanks the whole window given in CX and DX.
    r.ax = 0x0600;
    r.set_bh(0);
    r.cx = 0;
    r.set_dh(uint8_t(s.rows - 1));
    r.set_dl(uint8_t(s.columns - 1));
    intr(0x10, r);
  }
  set_bios_cursor(s, Cursor{});
}

int cursor_column() {
  Screen s = current_screen();
  return bios_cursor(s).column + 1;
}
int cursor_row() {
  Screen s = current_screen();
  return bios_cursor(s).row + 1;
}

// Positions count from 1 and are cut to the screen: (0, 99) on 80x25 goes to the top-level column
// 1 of row 25.
void go_to(int column, int row) {
  Screen s = current_screen();
  Cursor c{std::clamp(column - 1, 0, s.columns - 1), std::clamp(row - 1, 0, s.rows - 1)};
  set_bios_cursor(s, c);
}

// A target left of the cursor is reached on the next line: from column 30 to 10 writes a line end
// and 9 spaces. The gap is written as spaces, so it replaces what stood there.
void tab_to_column(int column) {
  Screen s = current_screen();
  column = std::clamp(column, 1, s.columns);
  int now = bios_cursor(s).column + 1;
  if (now > column) {
    write_line_end();
    now = 1;
  }
  if (now < column) write_bytes(std::string(size_t(column - now), ' '));
}

// ---- time ----

void delay_ms(uint32_t ms) { machine().delay_ms(ms); }

// ---- keyboard ----

bool key_pressed() {
  if (state().has_pending_key) return true;
  Regs r;
  r.set_ah(0x01);
  intr(0x16, r);
  return !r.zero();
}

// Waits for a key. An extended key takes two calls: F1 gives 0 first, then its scan code 0x3B from
// the pending entry, without asking the BIOS.
uint8_t read_key() {
  ProgramConsole& p = state();
  if (p.has_pending_key) {
    p.has_pending_key = false;
    return p.pending_key;
  }
  Regs r;
  r.set_ah(0x00);
  intr(0x16, r);
  if (r.al() == 0) {
    p.has_pending_key = true;
    p.pending_key = r.ah();
  }
  return r.al();
}

// Does not wait: with no key the string is empty. An extended key comes whole, as two characters,
// 0 and the scan code, unless read_key has already returned its 0.
std::string read_key_string() {
  ProgramConsole& p = state();
  if (p.has_pending_key) {
    p.has_pending_key = false;
    return std::string(1, char(p.pending_key));
  }
  if (!key_pressed()) return {};
  Regs r;
  r.set_ah(0x00);
  intr(0x16, r);
  if (r.al() != 0) return std::string(1, char(r.al()));
  return std::string{char(0), char(r.ah())};
}

// ---- text files ----

int open_text(TextFile& file, const char* name) {
  ProgramConsole& p = state();
  uint8_t slot = 0;
  while (slot < kTextFileSlots && (p.text_slots_used & (1u << slot))) ++slot;
  if (slot == kTextFileSlots) return kTooManyOpenFiles;
  uint16_t handle = 0;
  if (int e = dos_open_read(name, handle)) return e;
  // The slot is marked only after DOS has opened the file, so a failed open uses none up.
  state().text_slots_used |= uint8_t(1u << slot);
  file = TextFile{};
  file.handle = handle;
  file.open = true;
  file.slot = slot;
  return 0;
}

// Looks at the next byte without moving past it, though it may read a new block. An error also
// sets at_end.
int text_eof(TextFile& file, bool& at_end) {
  uint8_t next = kCtrlZ;
  int e = next_text_byte(file, next);
  at_end = next == kCtrlZ;
  return e;
}

int read_text_char(TextFile& file, uint8_t& c) {
  int e = next_text_byte(file, c);
  // The text ends at Ctrl-Z: reading there gives it again and again.
  if (c != kCtrlZ) ++file.position;
  return e;
}

int close_text(TextFile& file) {
  if (!file.open) return kFileNotOpen;
  // File and slot are given up before DOS is asked, so they are free even when closing fails.
  file.open = false;
  state().text_slots_used &= uint8_t(~(1u << file.slot));
  return dos_close(file.handle);
}

// ---- byte files ----

int open_bytes(ByteFile& file, const char* name) {
  uint16_t handle = 0;
  if (int e = dos_open_read(name, handle)) return e;
  file = ByteFile{};
  file.handle = handle;
  file.open = true;
  uint32_t at = 0;
  // Seeking to the end returns the size; the second seek goes back to the start. If either fails,
  // the handle is closed again.
  int e = dos_seek(handle, 2, 0, file.size);
  if (!e) e = dos_seek(handle, 0, 0, at);
  if (e) {
    dos_close(handle);
    file.open = false;
  }
  return e;
}

int read_bytes(ByteFile& file, FarPtr buffer, uint16_t count, uint16_t& read_count) {
  read_count = 0;
  if (!file.open) return kFileNotOpen;
  int e = dos_read(file.handle, buffer, count, read_count);
  file.position += read_count;
  return e;
}

// DOS can fill only memory of the virtual PC, so the data passes through the scratch area in
// pieces, overwriting what was there. After an error read_count still tells how much arrived.
int read_bytes(ByteFile& file, void* buffer, uint32_t count, uint32_t& read_count) {
  read_count = 0;
  if (!file.open) return kFileNotOpen;
  auto* out = static_cast<uint8_t*>(buffer);
  FarPtr scratch = runtime_data(kDataScratch);
  while (read_count < count) {
    uint16_t want = uint16_t(std::min<uint32_t>(count - read_count, kScratchBytes));
    uint16_t got = 0;
    if (int e = dos_read(file.handle, scratch, want, got)) return e;
    machine().read_block(scratch.linear_address(), out + read_count, got);
    read_count += got;
    file.position += got;
    // A short piece means the end of the file.
    if (got < want) break;
  }
  return 0;
}

int seek_bytes(ByteFile& file, uint32_t position) {
  if (!file.open) return kFileNotOpen;
  return dos_seek(file.handle, 0, position, file.position);
}

int bytes_eof(ByteFile& file, bool& at_end) {
  at_end = file.position >= file.size;
  return file.open ? 0 : kFileNotOpen;
}

int close_bytes(ByteFile& file) {
  if (!file.open) return kFileNotOpen;
  file.open = false;
  return dos_close(file.handle);
}

// ---- heap ----

FarPtr heap_allocate(uint32_t bytes, const char* place) {
  constexpr uint32_t kMostBytes = 0xFFFF0;
  if (bytes > kMostBytes) runtime::runtime_error(runtime::kHeapOverflow, place);
  release_spare_memory();
  Regs r;
  r.set_ah(0x48);
  // Rounds up to paragraphs of 16 bytes, at least one: 17 bytes take 2, 0 bytes take 1. The limit
  // above is 0xFFFF paragraphs, the most BX can hold.
  r.bx = uint16_t(std::max<uint32_t>((bytes + 15) / 16, 1));
  intr(0x21, r);
  if (r.carry()) runtime::runtime_error(runtime::kHeapOverflow, place);
  return FarPtr{0, r.ax};
}

// Only the segment is used, so the block must be a pointer as heap_allocate returned it.
void heap_free(FarPtr block) {
  if (block.is_null()) return;
  Regs r;
  r.set_ah(0x49);
  r.es = block.segment;
  intr(0x21, r);
}

// ---- the run time's own memory ----

uint16_t program_psp() { return state().psp; }

// The area starts 0x10 paragraphs, 256 bytes, after the PSP's start; offsets wrap at
// kDataAreaBytes.
FarPtr runtime_data(uint16_t offset) {
  return FarPtr{uint16_t(offset % kDataAreaBytes), uint16_t(program_psp() + 0x10)};
}

// Shrinks the program's own block once, so that DOS has memory for heap blocks and for other
// programs. A block already small enough is left alone.
void release_spare_memory() {
  ProgramConsole& p = state();
  if (p.memory_released) return;
  p.memory_released = true;
  uint16_t psp = p.psp;
  // The memory control block before the PSP holds the block's size in paragraphs.
  uint16_t size = peek16(uint16_t(psp - 1), 3);
  if (size <= kProgramParagraphs) return;
  Regs r;
  r.set_ah(0x4A);
  r.es = psp;
  r.bx = kProgramParagraphs;
  intr(0x21, r);
}

}  // namespace pc::console
