// Fuzz entry for the ANM reader and the frame step: the input is the animation file. It is
// opened as an item of the play list, then its frames are stepped through the page ring
// (pages read by the foreground, each due frame located and decoded into the screen) for
// two passes or a bounded number of steps. The run may end through any of the player's
// failure exits, which are caught at DOS's terminate call; otherwise every step must keep
// what the ring promises: the record in hand lies inside its page's bytes and its body
// inside the record, and every slot holds no page or a page of the table.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine/cpu.h"
#include "player/anm_reader.h"
#include "player/display.h"
#include "player/dos_services.h"
#include "player/play_list.h"
#include "player/player_data.h"

namespace play {

namespace {

constexpr uint16_t kMostSteps = 1200;

struct Harness {
  DosBlocks blocks;            // taken once; every input plays from them
  pc::FarPtr dos_vector;
  std::jmp_buf exit_jump;
  bool catching = false;
  std::string failure;         // kept outside the frame that the jump leaves
};
Harness harness;

std::string ring_broken() {
  const AnmState& a = player_data().anm;
  const PageRing& g = a.ring;
  if (g.slot_count < 1 || g.slot_count > player_data().display.blocks.count) return "slot count";
  if (g.current_slot >= g.slot_count || g.write_slot >= g.slot_count || g.release_slot >= int16_t(g.slot_count))
    return "a slot number outside the ring";
  for (uint16_t s = 0; s < g.slot_count; ++s)
    if (g.slot_pages[s] < -1 || g.slot_pages[s] >= int16_t(a.page_count)) return "a slot holds no page of the table";
  if (g.current_page >= 0) {
    const uint32_t page_bytes = uint32_t(g.current_header_bytes) + g.current_entry.bytes;
    if (uint32_t(g.record_offset) + g.record_size > page_bytes) return "the record passes its page";
    if (g.record_header_bytes > g.record_size || g.body_offset != g.record_offset + g.record_header_bytes ||
        g.body_size != g.record_size - g.record_header_bytes)
      return "the body passes its record";
  }
  return "";
}

}  // namespace

// Once for the machine: mode 13h and the player's blocks, and DOS's terminate call
// returning to the entry instead of ending the process.
void set_up_anm_checks() {
  set_mode_13h();
  init_buffers();
  harness.blocks = player_data().display.blocks;
  pc::Machine& m = pc::machine();
  harness.dos_vector = m.vector(0x21);
  m.set_vector(0x21, pc::make_handler([](pc::Regs& r) {
    if (r.ah() == 0x4C && harness.catching) std::longjmp(harness.exit_jump, 1);
    pc::call_handler(harness.dos_vector, r);
  }));
}

// Returns "" when every promise held, else what went wrong.
std::string check_anm_file(const std::string& drive_c, const uint8_t* data, size_t size) {
  if (std::FILE* out = std::fopen((drive_c + "/FUZZ.ANM").c_str(), "wb")) {
    if (size != 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  init_player_data();
  player_data().display.blocks = harness.blocks;
  player_data().display.screen_segment = kScreenSegment;
  make_list_empty();
  add_item("FUZZ.ANM", 2, 0, 0, kPendingFlagsAtStart);

  std::string& failure = harness.failure;
  failure.clear();
  harness.catching = true;
  if (setjmp(harness.exit_jump) == 0) {
    if (open_anm() == 0) {
      PageRing& g = player_data().anm.ring;
      set_up_page_ring(2);
      for (uint16_t step = 0; step < kMostSteps && g.loops_left != 0 && failure.empty(); ++step) {
        report_deferred_fault();
        prefetch_next_page();
        frame_clock_step();
        failure = ring_broken();
      }
      report_deferred_fault();
      close_file(player_data().anm.anm_handle);
    }
  }
  harness.catching = false;
  pc::sti();  // the terminate call was left with interrupts disabled
  free_items();
  return failure;
}

}  // namespace play

#ifdef VPC_FUZZ_TARGET
#include "player/player_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static play::testing::PlayerMachine machine({.video = false});
  static const bool ready = (play::set_up_anm_checks(), true);
  (void)ready;
  const std::string failure = play::check_anm_file(machine.dir, data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "anm reader: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
#endif
