#include "platform/host/snapshot.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/machine/cpu.h"
#include "platform/video/bios_test_util.h"

namespace pc {
namespace {

class FakeHostClock : public HostClock {
 public:
  int64_t now = 0;
  int64_t now_ns() override { return now; }
  void sleep_ns(int64_t ns) override { now += ns > 0 ? ns : 0; }
};

// Text mode 3: a row of full blocks in colour `colour` from `first_row` to `last_row`.
void fill_rows(Machine& m, int first_row, int last_row, uint8_t colour) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < (last_row - first_row + 1) * 80; ++i) {
    cells.push_back(0xDB);
    cells.push_back(colour);
  }
  m.write_span(0xB8000 + uint32_t(first_row) * 160, cells.data(), uint32_t(cells.size()));
}

// A program that waits for the retrace, draws the screen's top half, waits 5 ms and draws its
// bottom half in the same colour, a new colour each pass. Every snapshot the window could get
// shows one pass: its halves have one colour.
TEST(Snapshots, ShowWholePassesOfAProgramThatDrawsInStepWithTheRetrace) {
  auto m = testing_video::boot_machine(DisplayCard::vga);
  m->core().realtime = true;  // as in a window, on a host clock of the test's own
  FakeHostClock clock;
  m->set_host_clock(clock);
  install_snapshots(*m);
  struct Seen {
    uint32_t top, bottom;
  };
  std::vector<Seen> seen;
  int calls = 0;
  auto take = m->on_retrace;
  m->on_retrace = [&](uint64_t retrace_clocks) {
    bool fresh = take(retrace_clocks);
    Frame f;
    uint64_t clocks = 0;
    EXPECT_EQ(take_newest_snapshot(*m, f, clocks), fresh);
    if (!fresh) return false;
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, 400);
    EXPECT_EQ(clocks, retrace_clocks);
    // At a retrace start (the first one of the process is taken when it begins to watch).
    if (calls++ > 0) {
      EXPECT_EQ(retrace_clocks, next_retrace_start(*m, retrace_clocks - 1));
    }
    // Published when the wall clock had reached its time.
    EXPECT_GE(clock.now - m->core().wall_origin_ns, int64_t(seconds_from_clocks(clocks) * 1e9) - 1);
    if (f.pixels.size() == size_t(720) * 400) seen.push_back({f.pixels[4 * 720 + 4], f.pixels[396 * 720 + 4]});
    return true;
  };
  testing_video::int10(0x0003);
  testing_video::int10(0x0100, 0, 0x2000);  // no cursor: nothing blinks
  for (uint8_t pass = 0; pass < 40; ++pass) {
    while (in8(0x3DA) & 0x08) {
    }
    while (!(in8(0x3DA) & 0x08)) {
    }
    const uint8_t colour = uint8_t(1 + pass % 15);
    fill_rows(*m, 0, 11, colour);
    m->delay_ms(5);
    fill_rows(*m, 12, 24, colour);
  }
  m->delay_ms(15);  // the last pass shows at the next retrace
  ASSERT_GE(seen.size(), 40u);
  std::set<uint32_t> colours;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].top, seen[i].bottom) << "snapshot " << i << " shows two passes";
    if (seen[i].top != 0) colours.insert(seen[i].top);
  }
  EXPECT_EQ(colours.size(), 15u);
  // Nothing more is drawn: the screen is not published again over the next retraces.
  size_t published = seen.size();
  m->delay_ms(100);
  EXPECT_EQ(seen.size(), published);
}

}  // namespace
}  // namespace pc
