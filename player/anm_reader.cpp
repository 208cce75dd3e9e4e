#include "player/anm_reader.h"

#include <cstdio>
#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/crt.h"
#include "player/cycling.h"
#include "player/display.h"
#include "player/dos_services.h"
#include "player/failures.h"
#include "player/frame_clock.h"
#include "player/memory.h"
#include "player/play_control.h"
#include "player/play_list.h"
#include "player/player_data.h"
#include "player/read_buffer.h"
#include "player/run_skip_dump.h"

namespace play {

namespace {

constexpr uint16_t kDefaultFrameRate = 70;
constexpr uint16_t kFrameUnitsPerSecond = 25000;
constexpr uint16_t kRequiredMaxPages = 256;
constexpr uint16_t kRequiredWidth = 320;
constexpr uint16_t kRequiredHeight = 200;
constexpr uint8_t kMaxCompression = 1;
constexpr uint8_t kRequiredBitmapType = 1;
constexpr uint8_t kEndOperation[3] = {0x80, 0x00, 0x00};
// Cycle rates of the old version count steps at 70 a second; the player ticks 18.2 times.
constexpr uint32_t kOldCycleTicks = 70, kNewCycleTicks = 18;
constexpr uint16_t kMostCycleSteps = 64;  // 64 × 256 = one step a tick

AnmState& anm() { return player_data().anm; }
PageRing& ring() { return anm().ring; }

uint16_t le16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

// The bytes of a page block, as the host sees them; null only for a block outside RAM.
const uint8_t* block_bytes(uint16_t segment, uint16_t offset, uint32_t count) {
  return pc::machine().ram_view(segment, offset, count);
}

// A fault met at interrupt level waits for the foreground; the first one stays.
void defer_fault(FaultKind kind, const char* code) {
  DeferredFault& fault = anm().deferred_fault;
  if (fault.kind != FaultKind::none) return;
  std::snprintf(fault.code, sizeof fault.code, "%s", code);
  fault.kind = kind;
}
bool defer_bug(const char* code) {
  defer_fault(FaultKind::program_bug, code);
  return false;
}

// The record at `offset` of the current page does not begin with 42h: the values of the
// bad-record line. The header part, body size and body offset are still those of the
// record in hand before it.
bool defer_bad_record(uint16_t frame, uint32_t offset, uint16_t size) {
  const PageRing& g = ring();
  DeferredFault& fault = anm().deferred_fault;
  if (fault.kind != FaultKind::none) return false;
  const uint32_t page_bytes = uint32_t(g.current_header_bytes) + g.current_entry.bytes;
  const uint8_t* page = block_bytes(g.current_block, 0, page_bytes);
  // The first three words, as far as the page's bytes reach.
  uint8_t words[6] = {};
  for (uint32_t i = 0; i < sizeof words && page && offset + i < page_bytes; ++i) words[i] = page[offset + i];
  const uint16_t values[kBadRecordValues] = {
      frame, words[0], g.record_header_bytes, size, g.body_size, uint16_t(offset), g.body_offset,
      le16(words), le16(words + 2), le16(words + 4)};
  std::memcpy(fault.values, values, sizeof values);
  fault.kind = FaultKind::bad_record;
  return false;
}

// The converted rate of an old-version colour cycle: (rate × 70 + 9) div 18, its signed
// magnitude divided by 256 and kept to 64 steps, times 256. A quotient that does not fit
// 16 bits (rates of 16852 and more) is one step a tick.
uint16_t convert_cycle_rate(uint16_t rate) {
  const uint32_t quotient = (uint32_t(rate) * kOldCycleTicks + kNewCycleTicks / 2) / kNewCycleTicks;
  if (quotient > 0xFFFF) return kCycleStep;
  const int16_t v = int16_t(uint16_t(quotient));
  const int32_t magnitude = (v < 0 ? -int32_t(v) : int32_t(v)) >> 8;
  uint16_t steps = uint16_t(v < 0 ? -magnitude : magnitude);
  if (steps > kMostCycleSteps) steps = kMostCycleSteps;
  return uint16_t(steps * 256);
}

bool header_valid(const AnmState& a) {
  const AnmHeader& h = a.header;
  if (std::memcmp(h.magic, "LPF ", 4) != 0 || std::memcmp(h.content_type, "ANIM", 4) != 0) return false;
  if (h.max_pages != kRequiredMaxPages || (h.records >> 16) != 0 || h.max_records_per_page > kAnmMaxRecordsPerPage)
    return false;
  if (h.page_table_offset != kAnmPageTableOffset || h.width != kRequiredWidth || h.height != kRequiredHeight)
    return false;
  if (h.compression > kMaxCompression || h.bitmap_type != kRequiredBitmapType || h.other_records_per_frame != 0 ||
      h.pixel_type != 0)
    return false;
  if (h.pages > kAnmMaxPages) return false;
  for (uint16_t p = 0; p < h.pages; ++p) {
    const LargePageEntry& e = a.page_table[p];
    if (e.records > kAnmMaxRecordsPerPage || e.bytes > kBlockBytes) return false;
    if (kLargePageHeaderBytes + 2u * e.records + e.bytes > kBlockBytes) return false;
  }
  return true;
}

uint32_t page_read_bytes(const LargePageEntry& e) { return kLargePageHeaderBytes + 2u * e.records + e.bytes; }

bool page_holds(const LargePageEntry& e, uint16_t record) {
  return record >= e.first_record && uint32_t(record) < uint32_t(e.first_record) + e.records;
}

// The record lies in the current page, whose sizes are at hand.
bool record_in_hand(uint16_t record) {
  const PageRing& g = ring();
  return g.current_page >= 0 && g.slot_pages[g.current_slot] == g.current_page && page_holds(g.current_entry, record);
}

// A record to be looked up that lies past the header's count: the fault LP7. Its page may
// lie past where the fetching wraps, so this is asked before waiting for the page.
bool record_past_count(uint16_t record) { return !record_in_hand(record) && record >= anm().record_count; }

}  // namespace

int open_anm() {
  stop_cycling();
  AnmState& a = anm();
  const ItemRecord& item = current_item();
  char path[kItemFileBytes];
  item_file_name(item, path);
  // Opened for reading and writing: a read-only file counts as not found.
  const int handle = open_file(path, kOpenReadWrite);
  if (handle < 0) return 1;
  a.anm_handle = int16_t(handle);

  CycleRange* ranges = player_data().cycling.live_cycle_ranges;
  if (seek_file(handle, 0, kSeekStart) == -1 || read_exact(handle, &a.header, sizeof a.header) != 0 ||
      read_exact(handle, ranges, sizeof player_data().cycling.live_cycle_ranges) != 0)
    fail_disk_error();
  if (a.header.frames == 0) {
    // An old file: the frame count and rate stand at the start of the cycle block, and
    // there is no cycling.
    std::memcpy(&a.header.frames, ranges, sizeof a.header.frames);
    std::memcpy(&a.header.frames_per_second, reinterpret_cast<const uint8_t*>(ranges) + 4,
                sizeof a.header.frames_per_second);
    clear_cycle_ranges(ranges);
  } else if (a.header.cycle_rate_version != 0) {
    for (int i = 0; i < kCycleRanges; ++i) ranges[i].rate = convert_cycle_rate(ranges[i].rate);
    a.header.cycle_rate_version = 0;
  }
  if (seek_file(handle, kAnmPaletteOffset, kSeekStart) == -1 ||
      read_exact(handle, player_data().display.working_palette, sizeof player_data().display.working_palette) != 0)
    fail_disk_error();
  a.palette_shown = 0;
  if (read_exact(handle, a.page_table, sizeof a.page_table) != 0) fail_disk_error();

  if (!header_valid(a)) {
    close_file(handle);
    fail_invalid_anim();
  }
  a.page_count = a.header.pages;
  a.record_count = uint16_t(a.header.records);
  a.frames_to_play = uint16_t(uint16_t(a.header.frames) - a.header.has_last_delta);
  set_anm_rate(a.header.frames_per_second);
  a.ring.current_page = -1;
  return 0;
}

void set_anm_rate(uint16_t rate) {
  AnmState& a = anm();
  if (rate == 0) rate = kDefaultFrameRate;
  a.frame_rate = rate;
  a.frame_reload = uint16_t(uint16_t(rate / 2 + kFrameUnitsPerSecond) / rate);
}

bool has_loop_delta() { return anm().header.has_last_delta && anm().header.last_delta_valid; }

uint16_t frame_to_record(uint16_t frame) {
  if (frame != 0) return uint16_t(frame - 1);
  return anm().header.has_last_delta ? uint16_t(anm().record_count - 1) : 0;
}

int16_t page_of_record(uint16_t record) {
  const AnmState& a = anm();
  for (uint16_t p = 0; p < a.page_count; ++p)
    if (page_holds(a.page_table[p], record)) return int16_t(p);
  return -1;
}

bool find_slot_with_page(int16_t page, uint16_t* slot) {
  const PageRing& g = ring();
  const uint16_t count = g.slot_count ? g.slot_count : 1;
  const uint16_t start = slot ? uint16_t(*slot % count) : 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t s = uint16_t((start + i) % count);
    if (g.slot_pages[s] == page) {
      if (slot) *slot = s;
      return true;
    }
  }
  return false;
}

void seek_large_page(uint16_t page) {
  if (page > kAnmMaxPages) report_program_bug("LP1");
  // A failed seek shows in the read that follows.
  seek_file(anm().anm_handle, int32_t(kAnmFirstPageOffset + page * kAnmPageStride), kSeekStart);
}

void read_large_page(uint16_t page, uint16_t block) {
  take_critical_error();
  const uint32_t bytes = page_read_bytes(anm().page_table[page]);
  if (read_file(anm().anm_handle, {0, block}, uint16_t(bytes)) != int(bytes)) report_program_bug("LP2");
}

bool select_large_page(uint16_t page) {
  AnmState& a = anm();
  PageRing& g = a.ring;
  if (g.slot_pages[g.current_slot] != int16_t(page)) {
    char code[8];
    std::snprintf(code, sizeof code, "buf%02u", unsigned(g.current_slot % 100));
    return defer_bug(code);
  }
  const uint16_t block = player_data().display.blocks.segments[g.current_slot];
  const LargePageEntry& e = a.page_table[page];
  const uint8_t* sizes = block_bytes(block, kLargePageHeaderBytes, 2u * e.records);
  if (!sizes) return defer_bug("LPB");
  g.current_block = block;
  g.current_entry = e;
  g.current_header_bytes = uint16_t(kLargePageHeaderBytes + 2 * e.records);
  for (uint16_t i = 0; i < e.records; ++i) g.record_sizes[i] = le16(sizes + 2 * i);
  g.current_page = int16_t(page);
  return true;
}

bool select_page_of_record(uint16_t record) {
  const int16_t page = page_of_record(record);
  if (page < 0) return defer_bug("LP6");
  return select_large_page(uint16_t(page));
}

void wrap_fetch_record() {
  const AnmState& a = anm();
  const bool unusable_delta = a.header.has_last_delta && !a.header.last_delta_valid;
  const int32_t last = int32_t(a.record_count) - 1 - (unusable_delta ? 1 : 0);
  PageRing& g = ring();
  if (int32_t(g.next_fetch_record) > last) g.next_fetch_record = has_loop_delta() ? 1 : 0;
}

void prefetch_next_page() {
  AnmState& a = anm();
  PageRing& g = a.ring;
  const bool empty_slot = find_slot_with_page(-1, &g.write_slot);
  if (!empty_slot && g.release_slot < 0) return;
  int16_t page = page_of_record(g.next_fetch_record);
  if (page < 0) report_program_bug("LP6");
  // Pages already resident are passed over; when every page still to come is, nothing is read.
  for (uint16_t steps = 0; find_slot_with_page(page, nullptr);) {
    if (++steps > a.page_count) return;
    const LargePageEntry& e = a.page_table[page];
    g.next_fetch_record = uint16_t(e.first_record + e.records);
    wrap_fetch_record();
    page = page_of_record(g.next_fetch_record);
    if (page < 0) report_program_bug("LP6");
  }
  if (!empty_slot) {
    // The slot the playback has left is marked empty before it is filled again.
    const uint16_t slot = uint16_t(g.release_slot);
    g.slot_pages[slot] = -1;
    g.write_slot = slot;
    g.release_slot = -1;
  }
  seek_large_page(uint16_t(page));
  read_large_page(uint16_t(page), player_data().display.blocks.segments[g.write_slot]);
  const LargePageEntry& e = a.page_table[page];
  g.next_fetch_record = uint16_t(e.first_record + e.records);
  wrap_fetch_record();
  g.slot_pages[g.write_slot] = page;  // only now may the frame step use it
}

bool locate_frame_record(uint16_t frame) {
  PageRing& g = anm().ring;
  const uint16_t record = frame_to_record(frame);
  if (!record_in_hand(record)) {
    if (record >= anm().record_count) return defer_bug("LP7");
    if (!select_page_of_record(record)) return false;
  }
  const uint16_t index = uint16_t(record - g.current_entry.first_record);
  uint32_t offset = g.current_header_bytes;
  for (uint16_t i = 0; i < index; ++i) offset += g.record_sizes[i];
  const uint16_t size = g.record_sizes[index];
  // Damaged sizes: nothing is read outside the page's bytes.
  if (offset + size > uint32_t(g.current_header_bytes) + g.current_entry.bytes) return defer_bug("LPB");
  uint32_t header_part = 0;
  if (size > 0) {
    const uint8_t* bytes = block_bytes(g.current_block, uint16_t(offset), size);
    if (!bytes) return defer_bug("LPB");
    if (bytes[0] != kAnimRecordId) return defer_bad_record(frame, offset, size);
    if (size < 2) return defer_bug("LPB");
    if (bytes[1] == 0) {
      header_part = 2;
    } else {
      if (size < 4) return defer_bug("LPB");
      const uint16_t extra = le16(bytes + 2);
      header_part = 4u + extra + (extra & 1u);
    }
    if (header_part > size) return defer_bug("LPB");
  }
  g.record_number = record;
  g.record_offset = uint16_t(offset);
  g.record_size = size;
  g.record_header_bytes = uint16_t(header_part);
  g.body_offset = uint16_t(offset + header_part);
  g.body_size = uint16_t(size - header_part);
  g.record_is_last_in_page = uint32_t(record) + 1 == uint32_t(g.current_entry.first_record) + g.current_entry.records;
  return true;
}

bool decode_record() {
  const PageRing& g = ring();
  if (g.body_size == 0) return true;  // the frame stays as it is
  if (g.body_size == 1) return defer_bug("LP8");
  const uint8_t* body = block_bytes(g.current_block, g.body_offset, g.body_size);
  if (!body) return defer_bug("LPB");
  const uint16_t type = le16(body);
  const uint8_t* data = body + 2;
  const uint32_t length = g.body_size - 2u;
  MachineFrame screen{pc::linear(player_data().display.screen_segment, 0)};
  switch (type) {
    case kBodyRaw:
      if (length != kDeltaFrameBytes) return defer_bug("LP9");
      screen.copy(0, data, kDeltaFrameBytes);
      return true;
    case kBodyRunSkipDump: {
      if (length == 0) return true;
      if (length < 3 || std::memcmp(data + length - 3, kEndOperation, 3) != 0) return defer_bug("LPA");
      const DeltaResult result = decode_run_skip_dump(length, data, screen);
      if (result.how == DeltaEnd::read_past_body) return defer_bug("LPA");
      if (result.how == DeltaEnd::write_past_frame || result.end_position > kDeltaFrameBytes) return defer_bug("LPC");
      return true;
    }
    default:
      defer_fault(FaultKind::unrecognized_delta, "");
      return false;
  }
}

void advance_frame() {
  AnmState& a = anm();
  PageRing& g = a.ring;
  DisplayState& display = player_data().display;
  if (g.loops_left == 0) return;
  if (record_past_count(frame_to_record(g.frame_number))) {
    defer_bug("LP7");
    return;
  }
  // A page not read yet: this due frame is not shown, the next due time tries again.
  if (!find_slot_with_page(int16_t(g.page_needed), &g.current_slot)) return;
  if (player_data().control.item_blank && !a.palette_shown) write_dac_palette(display.black_palette);
  if (!locate_frame_record(g.frame_number) || !decode_record()) return;
  if (!a.palette_shown) {
    write_dac_palette(display.working_palette);
    a.palette_shown = 1;
  }
  if (g.frame_number == 0) g.frame_number = 1;
  ++g.frame_number;
  if (g.frame_number > a.frames_to_play) {
    g.frame_number = has_loop_delta() ? 0 : 1;
    if (g.loops_left > 0) --g.loops_left;
  }
  const int16_t page = page_of_record(frame_to_record(g.frame_number));
  if (page < 0) {
    defer_bug("LP6");
    return;
  }
  g.page_needed = uint16_t(page);
  if (page != g.current_page) g.release_slot = int16_t(g.current_slot);
}

void frame_clock_step() {
  if (anm().deferred_fault.kind != FaultKind::none) return;
  advance_frame();
}

void report_deferred_fault() {
  const DeferredFault& fault = anm().deferred_fault;
  switch (fault.kind) {
    case FaultKind::none:
      return;
    case FaultKind::program_bug:
      report_program_bug(fault.code);
    case FaultKind::unrecognized_delta:
      fail_unrecognized_delta();
    case FaultKind::bad_record: {
      const uint16_t* v = fault.values;
      shutdown_display();
      crt::printf("BadB frame:%d id:%x exN:%d recN:%d bodyN:%d, addrs:%x %x, rec data:%x %x %x\n", int16_t(v[0]),
                  unsigned(v[1]), int16_t(v[2]), int16_t(v[3]), int16_t(v[4]), unsigned(v[5]), unsigned(v[6]),
                  unsigned(v[7]), unsigned(v[8]), unsigned(v[9]));
      crt::exit(1);
    }
  }
}

void set_up_page_ring(int16_t loops) {
  AnmState& a = anm();
  PageRing& g = a.ring;
  const uint16_t blocks = player_data().display.blocks.count;
  g.loops_left = loops;
  for (int16_t& page : g.slot_pages) page = -1;
  g.slot_count = blocks < a.page_count ? blocks : a.page_count;
  if (g.slot_count > kMaxPageSlots) g.slot_count = kMaxPageSlots;
  if (g.slot_count < 1) g.slot_count = 1;
  g.current_slot = g.write_slot = g.next_fetch_record = 0;
  g.release_slot = -1;
  g.frame_number = 1;
  g.record_number = g.record_offset = g.record_size = g.record_header_bytes = g.body_offset = g.body_size = 0;
  const int16_t first_page = page_of_record(frame_to_record(1));
  if (first_page < 0) report_program_bug("LP6");
  g.page_needed = uint16_t(first_page);
  g.current_page = -1;
  const uint16_t first_reads = a.preload ? g.slot_count : 1;
  for (uint16_t i = 0; i < first_reads; ++i) prefetch_next_page();
}

void play_anm(int16_t loops) {
  PageRing& g = ring();
  set_up_page_ring(loops);
  start_frame_clock();
  while (g.loops_left != 0) {
    report_deferred_fault();
    prefetch_next_page();
    if (poll_user_input(false) != 0) break;
  }
  stop_frame_clock();
  report_deferred_fault();  // one that came with the last frame, or just before the input
  g.current_page = -1;
}

void start_frame_clock() {
  AnmState& a = anm();
  if (a.frame_clock_on) return;
  stop_cycling();
  if (cycling_wanted()) start_cycling(false);  // the frame clock drives it
  hook_timer(frame_clock_isr_address());
  a.frame_clock_on = 1;
}

void stop_frame_clock() {
  AnmState& a = anm();
  if (!a.frame_clock_on) return;
  unhook_timer();
  a.frame_clock_on = 0;
  a.palette_shown = 0;  // written again, after black when blanking, with the next first frame
}

void show_offscreen_buffer(uint16_t block) {
  const uint16_t screen = player_data().display.screen_segment;
  if (const uint8_t* bytes = block_bytes(block, 0, kFrameBytes)) {
    MachineFrame frame{pc::linear(screen, 0)};
    frame.copy(0, bytes, kFrameBytes);
    return;
  }
  far_copy(block, 0, screen, 0, kFrameBytes);
}

}  // namespace play
