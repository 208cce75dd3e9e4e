// The text-console run-time library of the magazine programs: text modes, cursor and
// colours, character output with control codes, wrap and scroll, the keyboard, a calibrated
// delay, text and byte files through DOS handles, and heap memory. Everything happens on the
// virtual PC (INT 10h, INT 16h, INT 21h, video memory); nothing here touches the host.
//
// The state of the console (text attribute, the second character of a two-character key)
// is kept per program in the machine record; the cursor is the BIOS's own (0040:0050).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/address.h"

namespace pc::console {

// Takes the console's start-up state (the attribute under the cursor). A program calls it
// first; any other console call does it too when it has not been done.
void start_console();

// ---- text modes ----
inline constexpr uint16_t kMonochrome80 = 7;   // BIOS mode 7 (80x25 monochrome)
inline constexpr uint16_t kBw80 = 2;            // BIOS mode 2 (80x25 text)
inline constexpr uint16_t kColour80 = 3;        // BIOS mode 3 (80x25 colour text)
// Added to a mode: load the ROM's 8x8 font after the mode set (INT 10h AX=1112h), which
// gives 43 rows on an EGA and 50 on a VGA.
inline constexpr uint16_t kFont8x8 = 0x100;

// Sets a text mode through INT 10h AH=00h (then the 8x8 font when asked) and puts the
// cursor at the top left. The text attribute is kept.
void set_text_mode(uint16_t mode);
// The 80-column text screen (a program's "screen 0"): BIOS mode 7 when a monochrome text
// mode is on, mode 3 otherwise.
void select_text_screen();
// Columns and rows of the current screen, as the BIOS data area says (0040:004A, 0040:0084).
int screen_columns();
int screen_rows();

// ---- colours ----
// The attribute that characters are written with; at start-up the attribute of the screen
// cell under the cursor (light grey on black outside a text mode).
uint8_t text_attribute();
void set_text_attribute(uint8_t attribute);
// Foreground colour 0-15 (plus 80h for blinking); the background is kept.
void set_text_color(uint8_t colour);

// ---- output ----
// Writes one byte. Four control codes act: 07h sounds the speaker (BIOS teletype) and moves
// nothing, 08h moves one column left unless at the left edge, 0Dh moves to the left edge,
// 0Ah moves one row down and scrolls the screen up at the last row. Every other byte is
// shown as its glyph with the text attribute; after the last column the cursor moves to
// the start of the next row, scrolling in the same way.
void write_char(uint8_t c);
void write_string(std::string_view text);
void write_line_end();                     // CR LF
void write_line(std::string_view text);    // text, then CR LF
// Clears the screen with the text attribute and puts the cursor at the top left.
void clear_screen();
// Cursor position, 1-based like the programs count it.
int cursor_column();
int cursor_row();
void go_to(int column, int row);
// Moves to `column` (1-based) of the current row by writing blanks; a cursor already past
// it goes to the next row first.
void tab_to_column(int column);

// ---- time ----
// Waits `ms` milliseconds of machine time.
void delay_ms(uint32_t ms);

// ---- keyboard (INT 16h) ----
// True when a key is waiting (or the second character of a two-character key).
bool key_pressed();
// Waits for a key and returns one character. A key without a character code (cursor and
// function keys) gives 0 here and its scan code at the next call.
uint8_t read_key();
// Reads a key without waiting: "" when none is waiting, one character for an ordinary key,
// two (0 and the scan code) for a cursor or function key.
std::string read_key_string();

// ---- files through DOS handles ----
// I/O results are DOS error codes (0 = success), returned to the caller, never fatal.
inline constexpr uint8_t kCtrlZ = 0x1A;

struct TextFile {
  uint16_t handle = 0;
  bool open = false;
  uint8_t slot = 0;          // which of the run time's file buffers it reads through
  uint16_t position = 0;     // next byte in the buffer
  uint16_t count = 0;        // bytes in the buffer
  bool physical_end = false; // the last read returned nothing
};

// Opens a text file for reading. 0, or the DOS error (2 not found, 3 path, 4 handles, 5
// access); a fifth open text file gives 4.
int open_text(TextFile& file, const char* name);
// True at the physical end of the file or when the next byte is Ctrl-Z.
int text_eof(TextFile& file, bool& at_end);
// Reads one character; at the end of the text it gives Ctrl-Z and reads nothing.
int read_text_char(TextFile& file, uint8_t& c);
int close_text(TextFile& file);

// A file of one-byte records, for reading.
struct ByteFile {
  uint16_t handle = 0;
  bool open = false;
  uint32_t position = 0;  // kept here, so that the end test needs no DOS call
  uint32_t size = 0;      // at the open
};

int open_bytes(ByteFile& file, const char* name);
// Reads up to `count` bytes into memory of the virtual PC, or into a host buffer.
int read_bytes(ByteFile& file, FarPtr buffer, uint16_t count, uint16_t& read_count);
int read_bytes(ByteFile& file, void* buffer, uint32_t count, uint32_t& read_count);
int seek_bytes(ByteFile& file, uint32_t position);
int bytes_eof(ByteFile& file, bool& at_end);
int close_bytes(ByteFile& file);

// ---- heap ----
// A block of DOS memory (paragraph-aligned, offset 0). When none is free the program ends
// with run-time error 203 reported at `place`.
FarPtr heap_allocate(uint32_t bytes, const char* place);
void heap_free(FarPtr block);

// ---- the run time's own memory ----
// This program's PSP segment (INT 21h AH=62h).
uint16_t program_psp();
// The run time's data area in the program's own DOS block, right after the PSP: file
// buffers, the command start's records, scratch space for DOS calls.
inline constexpr uint16_t kDataAreaBytes = 0x800;
inline constexpr uint16_t kDataCommandName = 0x000;   // 128 bytes: interpreter name, ASCIIZ
inline constexpr uint16_t kDataCommandTail = 0x080;   // 144 bytes: count, text, CR
inline constexpr uint16_t kDataExecBlock = 0x110;     // 14 bytes: exec parameter block
inline constexpr uint16_t kDataFcb1 = 0x120;          // 37 bytes each: blank FCBs
inline constexpr uint16_t kDataFcb2 = 0x150;
inline constexpr uint16_t kDataTextBuffers = 0x180;   // text file buffers
inline constexpr uint16_t kTextBufferBytes = 128;
inline constexpr uint16_t kTextFileSlots = 4;
inline constexpr uint16_t kDataScratch = 0x380;       // names and transfers of DOS calls
inline constexpr uint16_t kScratchBytes = kDataAreaBytes - kDataScratch;
// DOS memory a run-time program keeps for itself (PSP, code, data, stack) once it gives
// memory back for the heap or for another program.
inline constexpr uint16_t kProgramParagraphs = 0x1000;
FarPtr runtime_data(uint16_t offset);
// Shrinks the program's DOS block to what it needs, so that DOS can give the rest to
// another program or the heap (done once; a block already smaller is left alone).
void release_spare_memory();

}  // namespace pc::console
