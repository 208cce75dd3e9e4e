// The RunSkipDump decoder: every opcode form and its bounds, cross-checked against the
// independent reader of the fixture tools, and the same deltas into mode 13h video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "player/display.h"
#include "player/player_testing.h"
#include "player/run_skip_dump.h"
#include "tools/media/format_checks.h"
#include "tools/media/frame_sets.h"
#include "tools/media/run_skip_dump.h"

namespace play {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kBefore = 0xEE;  // what the frame holds before a delta

struct Decoded {
  DeltaResult result;
  Bytes frame;
};

Decoded decode(const Bytes& ops) {
  // The HostFrame only points into this vector, which must stay in place until the decode returns.
  Decoded d{{}, Bytes(kDeltaFrameBytes, kBefore)};
  HostFrame frame{d.frame.data()};
  d.result = decode_run_skip_dump(uint32_t(ops.size()), ops.data(), frame);
  return d;
}

// The left operand is taken by value, so appending to it leaves constants such as kEnd and
// to_63990 as they were.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The parentheses matter: braces would ask for a list of two elements.
Bytes repeat(size_t count, uint8_t value) { return Bytes(count, value); }
const Bytes kEnd = {0x80, 0x00, 0x00};

// The bytes of the frame that a delta changed.
size_t changed_bytes(const Bytes& frame) {
  // A byte written as EEh would count as unchanged, so the case tables write other values.
  return size_t(std::count_if(frame.begin(), frame.end(), [](uint8_t b) { return b != kBefore; }));
}

TEST(RunSkipDump, EveryOpcodeFormWritesWhatItSays) {
  struct Case {
    const char* name;
    Bytes ops;
    uint32_t end;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // positions and the values they hold
    // Catches stray writes at positions that the list above does not name.
    size_t changed;                                  // bytes changed in all
  };
  // In "dump, skip, run", 03h fills 0-2, 82h moves to 5 and the run fills 5 and 6: end 7, 5 bytes
  // changed. The runs of 0 carry the value 55h to prove it is consumed; taken as an opcode it
  // would be a dump of 85 bytes, with 3 left. The last two cases meet the frame's end exactly:
  // 7FFFh + 7A01h is 32767 + 31233 = 64000, and 7A00h stops one byte earlier, leaving room for one
  // write.
  const std::vector<Case> cases = {
      {"the end alone", kEnd, 0, {}, 0},
      {"dump, skip, run", Bytes{0x03, 0x61, 0x62, 0x63, 0x82, 0x00, 0x02, 0x78} + kEnd, 7,
       {{0, 0x61}, {1, 0x62}, {2, 0x63}, {3, kBefore}, {4, kBefore}, {5, 0x78}, {6, 0x78}, {7, kBefore}}, 5},
      {"a run of 0 consumes its value", Bytes{0x00, 0x00, 0x55} + kEnd, 0, {}, 0},
      {"long dump of 0 at an odd position", Bytes{0x81, 0x80, 0x00, 0x80} + kEnd, 1, {}, 0},
      {"long run of 0 at an odd position", Bytes{0x81, 0x80, 0x00, 0xC0, 0x55} + kEnd, 1, {}, 0},
      {"long run of 0 at an even position", Bytes{0x80, 0x00, 0xC0, 0x55} + kEnd, 0, {}, 0},
      {"long skip of 32767", Bytes{0x80, 0xFF, 0x7F, 0x01, 0x09} + kEnd, 32768, {{32766, kBefore}, {32767, 0x09}}, 1},
      {"long dump of 16383", Bytes{0x81, 0x80, 0xFF, 0xBF} + repeat(16383, 0x11) + kEnd, 16384,
       {{0, kBefore}, {1, 0x11}, {16383, 0x11}, {16384, kBefore}}, 16383},
      {"long run of 16383", Bytes{0x80, 0xFF, 0xFF, 0x55} + kEnd, 16383,
       {{0, 0x55}, {16382, 0x55}, {16383, kBefore}}, 16383},
      {"two dumps in a row", Bytes{0x01, 0x07, 0x02, 0x08, 0x09} + kEnd, 3, {{0, 7}, {1, 8}, {2, 9}}, 3},
      {"skips to the frame's end", Bytes{0x80, 0xFF, 0x7F, 0x80, 0x01, 0x7A} + kEnd, 64000, {}, 0},
      {"a write of the last byte", Bytes{0x80, 0xFF, 0x7F, 0x80, 0x00, 0x7A, 0x01, 0x42} + kEnd,
       64000, {{63999, 0x42}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.ops);
    EXPECT_EQ(d.result.how, DeltaEnd::done);
    EXPECT_EQ(d.result.end_position, c.end);
    for (const auto& [at, value] : c.bytes) EXPECT_EQ(d.frame[at], value) << "byte " << at;
    EXPECT_EQ(changed_bytes(d.frame), c.changed);
  }
}

TEST(RunSkipDump, TheFirstOutOfRangeOperationStopsTheDecodeAndWritesNothingOfIt) {
  // Leaves 10 bytes of room, so a write of 11 is the shortest that crosses the end.
  const Bytes to_63990 = {0x80, 0xFF, 0x7F, 0x80, 0xF7, 0x79};  // skips 32767 + 31223
  struct Case {
    const char* name;
    Bytes ops;
    DeltaEnd how;
    // For a write past the frame, where that write would have ended; for a read past the body, the
    // position before the operation.
    uint32_t end;
    size_t changed;  // bytes the operations before the bad one wrote
  };
  // In "a short run across the end" the dump moves 63990 to 63991 and the run of 10 would end at
  // 64001; only the dump's byte is written, because a span that does not fit is not cut short. The
  // long run's word C400h is a count of 1024, hence 65014. Skips alone may pass the end and still
  // finish as done.
  const std::vector<Case> cases = {
      {"a dump at 64000", to_63990 + Bytes{0x8A, 0x01, 0x33} + kEnd, DeltaEnd::write_past_frame, 64001, 0},
      {"a short run across the end", to_63990 + Bytes{0x01, 0x44, 0x00, 0x0A, 0x55} + kEnd, DeltaEnd::write_past_frame,
       64001, 1},
      {"a long dump across the end", to_63990 + Bytes{0x80, 0x0B, 0x80} + repeat(11, 0x66) + kEnd,
       DeltaEnd::write_past_frame, 64001, 0},
      {"a long run across the end", to_63990 + Bytes{0x80, 0x00, 0xC4, 0x77} + kEnd, DeltaEnd::write_past_frame, 65014, 0},
      {"skips past the end", to_63990 + Bytes{0x8B} + kEnd, DeltaEnd::done, 64001, 0},
      {"a dump longer than the body", Bytes{0x01, 0x44, 0x7F, 0x80, 0x00, 0x00}, DeltaEnd::read_past_body, 1, 1},
      {"a long dump longer than the body", Bytes{0x80, 0x05, 0x80, 0x80, 0x00, 0x00}, DeltaEnd::read_past_body, 0, 0},
      {"a run without its value", Bytes{0x00, 0x03}, DeltaEnd::read_past_body, 0, 0},
      {"a long run without its value", Bytes{0x80, 0x03, 0xC0}, DeltaEnd::read_past_body, 0, 0},
      {"a long operation without its word", Bytes{0x01, 0x44, 0x80, 0x00}, DeltaEnd::read_past_body, 1, 1},
      {"no end operation", Bytes{0x01, 0x44, 0x82}, DeltaEnd::read_past_body, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.ops);
    EXPECT_EQ(d.result.how, c.how);
    EXPECT_EQ(d.result.end_position, c.end);
    EXPECT_EQ(changed_bytes(d.frame), c.changed);
  }
}

// Deltas of every form from the fixture writer: small changes, full-screen noise, flat
// screens (long runs and skips), and each opcode form on its own.
std::vector<Bytes> fixture_deltas() {
  std::vector<Bytes> deltas;
  const auto add_sequence = [&](const std::vector<Bytes>& frames) {
    // Each frame is encoded against the one before it; the first of a sequence has none and passes
    // null.
    for (size_t i = 0; i < frames.size(); ++i)
      deltas.push_back(media::encode_frame_delta(i ? frames[i - 1].data() : nullptr, frames[i].data()));
  };
  add_sequence(media::moving_frames(12, 4));
  add_sequence(media::noise_frames(2));
  Bytes flat_a(kDeltaFrameBytes, 3), flat_b(kDeltaFrameBytes, 200);
  // These two bytes split the flat screen into stretches of 7, 63982 and 9 equal bytes. The middle
  // one is longer than the 16383 a single long run can hold, so as runs it takes at least four.
  flat_b[7] = flat_b[63990] = 1;
  add_sequence({flat_a, flat_b, flat_a});
  const uint8_t bytes[300] = {1, 2, 3, 4, 5};
  media::RunSkipDumpWriter w;
  // The counts sit at the limits of each form, 0 included where a form allows it. Together they
  // advance 49970 bytes, so the whole sequence fits the frame and must end as done.
  w.run(0, 9).run(255, 8).dump(bytes, 1).dump(bytes, 127).skip(1).skip(127).long_skip(1).long_skip(0x7FFF);
  w.long_dump(bytes, 0).long_dump(bytes, 300).long_run(0, 7).long_run(0x3FFF, 6).skip(3).long_dump(bytes, 5).end();
  deltas.push_back(w.bytes());
  return deltas;
}

TEST(RunSkipDump, FixtureDeltasDecodeAsTheIndependentReaderDecodesThem) {
  for (const Bytes& ops : fixture_deltas()) {
    // Both frames start from the same fill, so bytes that a delta skips are compared as well.
    Bytes expected(kDeltaFrameBytes, kBefore);
    media::checks::DeltaStats stats;
    std::string error;
    ASSERT_TRUE(media::checks::apply_run_skip_dump(ops.data(), ops.size(), expected, stats, error)) << error;
    const Decoded d = decode(ops);
    EXPECT_EQ(d.result.how, DeltaEnd::done);
    EXPECT_EQ(d.result.end_position, stats.end);
    EXPECT_TRUE(d.frame == expected);
  }
}

TEST(RunSkipDump, IntoMode13hVideoMemoryThroughSpanWrites) {
  testing::PlayerMachine pc;
  set_mode_13h();
  pc::Machine& m = *pc.m;
  const std::vector<Bytes> deltas = fixture_deltas();
  // Declared outside the loop because each delta builds on the frame the last one left, on the
  // screen as in this copy.
  Bytes host(kDeltaFrameBytes, 0);  // mode 13h starts cleared
  for (const Bytes& ops : deltas) {
    HostFrame h{host.data()};
    MachineFrame screen{pc::linear(kScreenSegment, 0)};
    const DeltaResult on_host = decode_run_skip_dump(uint32_t(ops.size()), ops.data(), h);
    const DeltaResult on_screen = decode_run_skip_dump(uint32_t(ops.size()), ops.data(), screen);
    EXPECT_EQ(on_screen.end_position, on_host.end_position);
    Bytes shown(kDeltaFrameBytes);
    m.read_block(pc::linear(kScreenSegment, 0), shown.data(), kDeltaFrameBytes);
    // Stops at the first difference, since the later deltas would only carry it on.
    ASSERT_TRUE(shown == host);
  }
  // A write past the frame stops before it: the byte after the screen's last is untouched.
  const uint32_t after = pc::linear(kScreenSegment, uint16_t(kDeltaFrameBytes));
  // Offset 64000 is still inside the 64 KB video window at A0000h, so a stray write would land
  // here and show. The marker differs from the run's value, 13h.
  m.write8(after, 0x5A);
  // The skips add up to exactly 64000, so even a run of one byte would end at 64001 and must be
  // refused.
  const Bytes ops = Bytes{0x80, 0xFF, 0x7F, 0x80, 0x01, 0x7A, 0x00, 0x01, 0x13} + kEnd;  // a run at 64000
  MachineFrame screen{pc::linear(kScreenSegment, 0)};
  EXPECT_EQ(decode_run_skip_dump(uint32_t(ops.size()), ops.data(), screen).how, DeltaEnd::write_past_frame);
  EXPECT_EQ(m.read8(after), 0x5A);
}

}  // namespace
}  // namespace play
