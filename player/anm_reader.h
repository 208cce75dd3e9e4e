// The large-page ANM animation file and the ring of page buffers it plays from.
#pragma once
#include <cstddef>
#include <cstdint>

namespace play {

// The 128-byte file header; all numbers little-endian.
struct AnmHeader {
  char magic[4] = {};                  // "LPF "
  uint16_t max_pages = 0;              // must be 256
  uint16_t pages = 0;                  // at most 256
  uint32_t records = 0;                // the high 16 bits must be 0
  uint16_t max_records_per_page = 0;   // at most 256
  uint16_t page_table_offset = 0;      // must be 500h
  char content_type[4] = {};           // "ANIM"
  uint16_t width = 0;                  // must be 320
  uint16_t height = 0;                 // must be 200
  uint8_t variant = 0;
  uint8_t cycle_rate_version = 0;      // non-zero: the cycle rates are converted
  uint8_t has_last_delta = 0;          // the last record turns the last frame into the first
  uint8_t last_delta_valid = 0;
  uint8_t pixel_type = 0;              // must be 0
  uint8_t compression = 0;             // at most 1
  uint8_t other_records_per_frame = 0; // must be 0
  uint8_t bitmap_type = 0;             // must be 1
  uint8_t record_types[32] = {};
  uint32_t frames = 0;                 // 0 marks an old file
  uint16_t frames_per_second = 0;      // 0 means 70
  uint8_t reserved[58] = {};
};
static_assert(sizeof(AnmHeader) == 128);
static_assert(offsetof(AnmHeader, frames) == 0x40 && offsetof(AnmHeader, frames_per_second) == 0x44);

// File layout.
inline constexpr uint32_t kAnmCycleBlockOffset = 0x80;
inline constexpr uint32_t kAnmPaletteOffset = 0x100;
inline constexpr uint32_t kAnmPageTableOffset = 0x500;
inline constexpr uint32_t kAnmFirstPageOffset = 0xB00;
inline constexpr uint32_t kAnmPageStride = 0x10000;
inline constexpr int kAnmMaxPages = 256;
inline constexpr int kAnmMaxRecordsPerPage = 256;

struct LargePageEntry {
  uint16_t first_record = 0;
  uint16_t records = 0;                // at most 256
  uint16_t bytes = 0;                  // bytes of the page's records, at most 65520
};
static_assert(sizeof(LargePageEntry) == 6);

// LargePage, in the file and in a page buffer: an 8-byte header, one 16-bit size per
// record, then the records without gaps; read whole into one 65520-byte block.
inline constexpr uint16_t kLargePageHeaderBytes = 8;

// AnimRecord, one frame's change: 42h, flags (0 = no extra block; else a 16-bit length L
// and L bytes, and a filler byte when L is odd), then the body: a 16-bit type and its data.
inline constexpr uint8_t kAnimRecordId = 0x42;
inline constexpr uint16_t kBodyRaw = 0;           // 64000 pixel bytes
inline constexpr uint16_t kBodyRunSkipDump = 1;   // delta operations ending 80h 00h 00h

inline constexpr int kMaxPageSlots = 10;

// The state of the page buffers while an animation plays. The foreground fills empty or
// released slots; the frame step at interrupt level reads resident pages only.
struct PageRing {
  int16_t slot_pages[kMaxPageSlots] = {};  // the page each block holds, -1 when empty
  uint16_t slot_count = 0;
  uint16_t current_slot = 0;
  uint16_t write_slot = 0;
  int16_t release_slot = -1;
  uint16_t next_fetch_record = 0;
  uint16_t page_needed = 0;
  uint16_t frame_number = 0;
  int16_t loops_left = 0;
  // The page whose record sizes are at hand.
  int16_t current_page = -1;
  LargePageEntry current_entry;
  uint16_t current_header_bytes = 0;       // 8 + 2 * records
  uint16_t record_sizes[kAnmMaxRecordsPerPage] = {};
  uint16_t current_block = 0;              // segment
  // The record in hand.
  uint16_t record_number = 0;
  uint16_t record_offset = 0;
  uint16_t record_size = 0;
  uint16_t record_header_bytes = 0;
  uint16_t body_offset = 0;
  uint16_t body_size = 0;
  uint8_t record_is_last_in_page = 0;
};

// A fault met at interrupt level, kept for the foreground's report.
// The kind is stored last, once the code and values are in place.
enum class FaultKind : uint8_t { none, program_bug, bad_record, unrecognized_delta };
inline constexpr int kBadRecordValues = 10;
struct DeferredFault {
  FaultKind kind = FaultKind::none;
  char code[8] = {};                       // "LP6" ... "LPC", "buf" and two digits
  // For the bad-record line: frame, id, header part, record size, body size, record
  // offset, body offset, the record's first three words.
  uint16_t values[kBadRecordValues] = {};
};

struct AnmState {
  AnmHeader header;
  LargePageEntry page_table[kAnmMaxPages];
  uint16_t page_count = 0;
  uint16_t record_count = 0;
  int16_t anm_handle = 0;
  uint16_t frames_to_play = 0;
  uint16_t frame_rate = 0;
  uint16_t frame_reload = 0;               // frame period in 1/25000 s
  uint8_t palette_shown = 0;
  uint8_t frame_clock_on = 0;              // the frame clock's timer hook is installed
  DeferredFault deferred_fault;
  uint8_t preload = 0;                     // ItemFlags bit 3 of the item: fill every slot first
  PageRing ring;
};

// Opens name.extension of current_item for reading and writing, takes its header, colour
// cycles, palette and page table and checks them: 0; 1 when the file cannot be opened.
// Every other failure ends the run.
int open_anm();
// Frames per second (0 is 70) and the frame period in 1/25000 s.
void set_anm_rate(uint16_t rate);
// Plays the open animation from its first frame until the loops are done, the viewing
// time is over or input asks for something else.
void play_anm(int16_t loops);
// The frame clock's work for one due frame, at interrupt level.
void frame_clock_step();
void start_frame_clock();
// Removes the frame clock's timer hook when it is installed.
void stop_frame_clock();
// Copies the first 64000 bytes of a page block to the screen.
void show_offscreen_buffer(uint16_t block);

// The page ring's inner steps. Faults met at interrupt level are kept in deferred_fault
// (the step then returns false); the foreground reports its own at once.
uint16_t frame_to_record(uint16_t frame);
bool has_loop_delta();                   // the last-to-first delta is usable
int16_t page_of_record(uint16_t record); // -1 when no page holds it
bool find_slot_with_page(int16_t page, uint16_t* slot);
void seek_large_page(uint16_t page);
void read_large_page(uint16_t page, uint16_t block);
bool select_large_page(uint16_t page);
bool select_page_of_record(uint16_t record);
void wrap_fetch_record();
// play_anm's start: every slot empty, the first frame's page needed, the first page read
// (every slot filled with preload).
void set_up_page_ring(int16_t loops);
void prefetch_next_page();
bool locate_frame_record(uint16_t frame);
bool decode_record();
void advance_frame();
// Reports a fault kept at interrupt level and ends the run; nothing when none is kept.
void report_deferred_fault();

}  // namespace play
