/*
 * Carries window input across to the machine through a ring of 1024 entries kept in a machine
 * record. post_host_input fills a slot and then publishes it by moving head; the reader, run as a
 * timed device, copies slots out, moves tail and passes each input to the keyboard, the mouse or
 * the machine's end.
 */
#include "platform/host/host_input.h"

#include <atomic>
#include <memory>

#include "platform/bios/keyboard.h"
#include "platform/mouse/mouse.h"

namespace pc {

namespace {

// head and tail count on without being reduced, and a power of two keeps the slot order intact
// when they wrap at 2^32.
constexpr uint32_t kQueueEntries = 1024;  // a power of two

struct HostInputQueue {
  uint32_t head = 0;  // next entry to write (writer only)
  uint32_t tail = 0;  // next entry to read (reader only)
  HostInput entries[kQueueEntries] = {};
};

HostInputQueue& queue_of(Machine& m) { return m.record<HostInputQueue>("host.input"); }

uint32_t load(const uint32_t& v) { return std::atomic_ref<const uint32_t>(v).load(std::memory_order_acquire); }
void store(uint32_t& v, uint32_t value) { std::atomic_ref<uint32_t>(v).store(value, std::memory_order_release); }

class HostInputReader : public TimedDevice {
 public:
  HostInputReader(Machine& m, HostInputQueue& queue) : m_(m), queue_(queue) {}

  // Clock 0 makes waiting input due at once.
  uint64_t next_event_clocks() const override { return load(queue_.head) != load(queue_.tail) ? 0 : kNever; }

  void advance_to(uint64_t) override {
    uint32_t tail = load(queue_.tail);
    while (tail != load(queue_.head)) {
      HostInput input = queue_.entries[tail % kQueueEntries];
      // Moving tail gives the slot back to the writer, so the entry is copied first.
      store(queue_.tail, ++tail);
      switch (input.kind) {
        case HostInputKind::scancode:
          queue_scancode(m_, input.code);
          m_.input_arrived();
          break;
        case HostInputKind::mouse_move:
          mouse_move_fraction(m_, input.fx, input.fy);
          break;
        case HostInputKind::mouse_button:
          mouse_button(m_, MouseButton(input.code), input.down);
          break;
        case HostInputKind::close:
          m_.end_machine(0, "the window was closed");
      }
    }
  }

 private:
  Machine& m_;
  HostInputQueue& queue_;
};

}  // namespace

void install_host_input(Machine& m) {
  m.add_timed(m.keep(std::make_unique<HostInputReader>(m, queue_of(m))));
}

bool post_host_input(Machine& m, const HostInput& input) {
  HostInputQueue& q = queue_of(m);
  uint32_t head = q.head;
  // Unsigned subtraction survives the wrap: head 5 and tail FFFFFFFFh give 6 entries.
  if (head - load(q.tail) >= kQueueEntries) return false;
  q.entries[head % kQueueEntries] = input;
  store(q.head, head + 1);
  return true;
}

}  // namespace pc
