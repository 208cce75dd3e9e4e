#include "platform/host/snapshot.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/mouse/mouse.h"
#include "platform/video/hardware.h"

namespace pc {

namespace {

// Three slots: the writer fills its back slot and swaps it with the middle one, marked
// fresh; the reader swaps its front slot with a fresh middle one. Neither ever touches the
// other's slot, and no one waits.
struct SnapshotSlot {
  uint64_t clocks = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t pixels[kMaxSnapshotPixels] = {};
};

struct SnapshotRecord {
  uint32_t middle = 1;  // slot index | kFresh
  uint32_t back = 0;    // the writer's (whichever process runs the machine)
  uint32_t front = 2;   // the reader's (the window's process)
  uint32_t published = 0;  // snapshots published so far, by any process
  SnapshotSlot slots[3];
};

constexpr uint32_t kFresh = 0x100;
constexpr uint32_t kSlotMask = 0xFF;

SnapshotRecord& record_of(Machine& m) { return m.record<SnapshotRecord>("host.snapshot"); }

uint32_t exchange(uint32_t& v, uint32_t value) {
  return std::atomic_ref<uint32_t>(v).exchange(value, std::memory_order_acq_rel);
}

// The arrow drawn over graphics modes: B outline, W inside.
constexpr const char* kArrow[] = {
    "B          ", "BB         ", "BWB        ", "BWWB       ", "BWWWB      ", "BWWWWB     ",
    "BWWWWWB    ", "BWWWWWWB   ", "BWWWWWWWB  ", "BWWWWWWWWB ", "BWWWWWBBBBB", "BWWBWWB    ",
    "BWB BWWB   ", "BB  BWWB   ", "B    BWWB  ", "     BWWB  ", "      BB   ",
};

void draw_cursor(const MouseCursor& c, Frame& f) {
  if (!c.visible || c.screen_width <= 0 || c.screen_height <= 0 || c.cell_width <= 0 || c.cell_height <= 0) return;
  if (c.text_mode) {
    int columns = std::max(1, c.screen_width / c.cell_width);
    int rows = std::max(1, c.screen_height / c.cell_height);
    int cw = f.width / columns, ch = f.height / rows;
    int x0 = c.x / c.cell_width * cw, y0 = c.y / c.cell_height * ch;
    for (int y = std::max(0, y0); y < y0 + ch && y < f.height; ++y)
      for (int x = std::max(0, x0); x < x0 + cw && x < f.width; ++x) f.pixels[size_t(y) * f.width + x] ^= 0x00FFFFFF;
    return;
  }
  int x0 = c.x * f.width / c.screen_width, y0 = c.y * f.height / c.screen_height;
  for (int row = 0; row < int(std::size(kArrow)); ++row)
    for (int col = 0; kArrow[row][col]; ++col) {
      int x = x0 + col, y = y0 + row;
      char p = kArrow[row][col];
      if (p == ' ' || x < 0 || y < 0 || x >= f.width || y >= f.height) continue;
      f.pixels[size_t(y) * f.width + x] = p == 'W' ? 0x00FFFFFF : 0x00000000;
    }
}

bool render_with_cursor(Machine& m, Frame& frame, const MouseCursor* cursor) {
  bool shown = render_display(m, frame) && frame.width > 0 && frame.height > 0 &&
               frame.pixels.size() >= size_t(frame.width) * frame.height;
  if (!shown) {
    // No picture (no display, or the card shows nothing): a black screen.
    frame.width = 640;
    frame.height = 400;
    frame.pixels.assign(size_t(frame.width) * frame.height, 0);
  }
  if (cursor) draw_cursor(*cursor, frame);
  return shown;
}

void publish(SnapshotRecord& r, const Frame& frame, uint64_t clocks) {
  SnapshotSlot& slot = r.slots[r.back];
  uint32_t rows = std::min<uint32_t>(frame.height, kMaxSnapshotPixels / std::max<uint32_t>(frame.width, 1));
  slot.clocks = clocks;
  slot.width = frame.width;
  slot.height = uint16_t(rows);
  std::memcpy(slot.pixels, frame.pixels.data(), size_t(frame.width) * rows * sizeof(uint32_t));
  r.back = exchange(r.middle, r.back | kFresh) & kSlotMask;
  ++r.published;
}

class SnapshotWriter {
 public:
  SnapshotWriter(Machine& m, SnapshotRecord& r) : m_(m), r_(r) {}

  // True when a new snapshot was published.
  bool take(uint64_t retrace_clocks) {
    MouseCursor cursor;
    const bool has_cursor = mouse_cursor(m_, cursor);
    const uint64_t accesses = m_.core().device_accesses;
    const uint64_t blink_phase = display_frame_number(m_) >> 3;  // the cursor blinks every 8 frames
    // The PCjr shows pages of system RAM, which plain memory writes change unseen.
    const bool unseen_writes = displayed_card(m_) == DisplayCard::pcjr;
    if (taken_ && !unseen_writes && accesses == accesses_ && blink_phase == blink_phase_ && has_cursor == has_cursor_ &&
        cursor == cursor_)
      return false;
    taken_ = true;
    accesses_ = accesses;
    blink_phase_ = blink_phase;
    has_cursor_ = has_cursor;
    cursor_ = cursor;
    render_with_cursor(m_, frame_, has_cursor ? &cursor : nullptr);
    // What another process published since (a child's screen) may differ from our last one.
    bool shown = r_.published == published_ && frame_.width == last_.width && frame_.height == last_.height &&
                 frame_.pixels == last_.pixels;
    if (shown) return false;
    m_.wait_for_wall_clock(retrace_clocks);  // shown when the wall clock reaches its time
    publish(r_, frame_, retrace_clocks);
    published_ = r_.published;
    std::swap(frame_, last_);
    return true;
  }

 private:
  Machine& m_;
  SnapshotRecord& r_;
  bool taken_ = false;
  uint32_t published_ = 0;
  uint64_t accesses_ = 0;
  uint64_t blink_phase_ = 0;
  bool has_cursor_ = false;
  MouseCursor cursor_;
  Frame frame_, last_;
};

}  // namespace

bool render_screen(Machine& m, Frame& frame) {
  MouseCursor cursor;
  bool has_cursor = mouse_cursor(m, cursor);
  return render_with_cursor(m, frame, has_cursor ? &cursor : nullptr);
}

void install_snapshots(Machine& m) {
  SnapshotWriter* writer = m.keep(std::make_unique<SnapshotWriter>(m, record_of(m)));
  m.next_retrace = [&m](uint64_t after) { return next_retrace_start(m, after); };
  m.on_retrace = [writer](uint64_t retrace_clocks) { return writer->take(retrace_clocks); };
}

bool take_newest_snapshot(Machine& m, Frame& frame, uint64_t& clocks) {
  SnapshotRecord& r = record_of(m);
  if (!(std::atomic_ref<uint32_t>(r.middle).load(std::memory_order_acquire) & kFresh)) return false;
  r.front = exchange(r.middle, r.front) & kSlotMask;
  const SnapshotSlot& slot = r.slots[r.front];
  frame.width = slot.width;
  frame.height = slot.height;
  frame.pixels.assign(slot.pixels, slot.pixels + size_t(slot.width) * slot.height);
  clocks = slot.clocks;
  return true;
}

}  // namespace pc
