#include "platform/machine/machine.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

namespace pc {

namespace {

constexpr uint32_t kMagic = 0x31435056;  // "VPC1"
constexpr uint32_t kMappingBytes = 64u << 20;
constexpr uint32_t kMemoryOffset = 1u << 20;
constexpr uint32_t kHeapOffset = 2u << 20;
constexpr uint32_t kIret = 0xCF;
// Empty input polls in a row (with nothing else done between them) before the machine
// treats the program as waiting and fast-forwards it to the next event.
constexpr uint32_t kPollsBeforeIdle = 64;
// What counts as "nothing else done between two polls": at most the interrupt calls that
// made the polls (weight 1 each); port I/O and waits weigh kWorkWeight.
constexpr uint64_t kWorkWeight = 4;
constexpr uint64_t kPollSlack = 2;
constexpr uint32_t kPollCostClocks = 24;  // ~20 us: one key test or mouse read
constexpr uint64_t kInputGraceClocks = kPitHz / 2;
// In a window the machine sleeps in slices of this, so that the window stays live; the first
// process waits for a child in shorter ones, so that the child's pictures come on time.
constexpr int64_t kSleepSliceNs = 25000000;
constexpr int64_t kChildWaitSliceNs = 10000000;
// Reads of one port in a row, with nothing else done between them, before a loop that only
// polls a port that follows the clock is fast-forwarded to the next change of its value.
constexpr uint32_t kRepeatedReadsBeforeSkip = 4;
constexpr uint64_t kBusUnitsPerClock = 1000000000;  // bus time is kept in ns x kPitHz
constexpr uint32_t kConventionalLimit = 0xA0000;     // 640 KB
constexpr uint64_t kBusUnitsPerSafePoint = 100000 * uint64_t(kPitHz);  // 100 us of bus time

// Conversions between host nanoseconds and PIT clocks that do not overflow in a long
// session (a plain product of the two would after some four hours).
constexpr uint64_t kNsPerSecond = 1000000000;
int64_t ns_from_clocks(uint64_t clocks) {
  return int64_t(clocks / kPitHz * kNsPerSecond + clocks % kPitHz * kNsPerSecond / kPitHz);
}

// The ports of the timer and the interrupt controller, which no picture depends on.
bool is_timer_or_pic_port(uint16_t port) {
  return port == kPicCommandPort || port == kPicDataPort || (port >= kPitChannel0Port && port <= kPitControlPort);
}

constexpr int kOutputFailedStatus = 125;

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "vpc: %s\n", what);
  std::_Exit(125);
}

}  // namespace

Machine& Machine::no_machine() { fatal("no machine in this process"); }

std::unique_ptr<Machine> Machine::boot(const Profile& profile) {
  std::unique_ptr<Machine> m(new Machine());
  m->fd_ = memfd_create("vpc-machine", 0);  // inherited by the programs DOS starts
  if (m->fd_ < 0 || ftruncate(m->fd_, kMappingBytes) != 0) fatal("cannot create the machine's memory");
  void* p = mmap(nullptr, kMappingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, m->fd_, 0);
  if (p == MAP_FAILED) fatal("cannot map the machine's memory");
  m->base_ = static_cast<uint8_t*>(p);
  m->fresh_ = true;
  m->core_ = new (m->base_) CoreState{};
  CoreState& c = *m->core_;
  c.magic = kMagic;
  c.mapping_bytes = kMappingBytes;
  c.profile = profile;
  c.heap_top = kHeapOffset;
  c.realtime = profile.window;
  c.wall_origin_ns = m->host_clock_->now_ns();
  c.root_pid = getpid();
  m->serial_ = c.next_serial++;
  m->bind();
  return m;
}

std::unique_ptr<Machine> Machine::join(int fd) {
  std::unique_ptr<Machine> m(new Machine());
  m->fd_ = fd;
  // A mapping shorter than the machine would fault on the first access past its end.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != kMappingBytes)
    fatal("the machine to join is not a machine's memory");
  void* p = mmap(nullptr, kMappingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) fatal("cannot join the machine");
  m->base_ = static_cast<uint8_t*>(p);
  m->core_ = reinterpret_cast<CoreState*>(m->base_);
  if (m->core_->magic != kMagic || m->core_->mapping_bytes != kMappingBytes)
    fatal("the machine's memory is not a machine");
  m->serial_ = m->core_->next_serial++;
  m->bind();
  return m;
}

Machine::~Machine() {
  kept_.clear();
  if (current_ == this) current_ = nullptr;
  write_trace_run();
  if (trace_) std::fclose(trace_);
  if (base_) munmap(base_, kMappingBytes);
  if (fresh_ && fd_ >= 0) close(fd_);  // a joining process keeps the descriptor it inherited
}

void Machine::bind() {
  memory_ = base_ + kMemoryOffset;
  ram_bytes_ = std::min<uint32_t>(uint32_t(core_->profile.memory_kb) * 1024, kConventionalLimit);
  if (!core_->profile.window) limit_clocks_ = uint64_t(core_->profile.limit_seconds) * kPitHz;
  pic_ = std::make_unique<Pic>(core_->pic);
  pit_ = std::make_unique<Pit>(core_->pit, *pic_, core_->now_clocks);
  bus_.attach(kPicCommandPort, kPicDataPort, pic_.get());
  bus_.attach(kPitChannel0Port, kPitControlPort, pit_.get());
  add_timed(pit_.get());
  mark_rom(0xC0000, 0xFFFFF);
  current_ = this;
  if (core_->profile.trace[0]) {
    // Every process appends, so that the lines of children started by exec are kept.
    if (fresh_) {
      std::FILE* f = std::fopen(core_->profile.trace, "w");
      if (!f || std::fclose(f) != 0) trace_failed(errno);
    }
    trace_ = std::fopen(core_->profile.trace, "a");
    if (!trace_) trace_failed(errno);
  }
}

// Records never move or go away once made, so what this process has found stays true.
void* Machine::record_bytes(const char* name, uint32_t size, uint32_t align, bool& created) {
  CoreState& c = *core_;
  void* bytes = nullptr;
  created = false;
  for (uint32_t i = 0; i < c.record_count && !bytes; ++i) {
    if (std::strncmp(c.records[i].name, name, sizeof c.records[i].name) == 0) {
      if (c.records[i].size != size) fatal("a shared record changed its size");
      bytes = base_ + c.records[i].offset;
    }
  }
  if (!bytes) {
    if (c.record_count == std::size(c.records) || std::strlen(name) >= sizeof c.records[0].name)
      fatal("too many shared records");
    uint32_t offset = (c.heap_top + align - 1) / align * align;
    if (offset + size > c.mapping_bytes) fatal("the machine's memory is full");
    CoreState::Record& r = c.records[c.record_count++];
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.offset = offset;
    r.size = size;
    c.heap_top = offset + size;
    created = true;
    bytes = base_ + offset;  // zero: the mapping starts zero and its heap never gives bytes back
  }
  known_records_[known_slot(name)] = {name, bytes, size};
  return bytes;
}

// ---- memory ----

uint8_t Machine::read8_mapped(uint32_t address) {
  if (MemoryDevice* d = pages_[address >> 12]) {
    uint8_t value = d->read8(address);
    charge_bus(*d, 1);
    return value;
  }
  return memory_[address];
}

void Machine::write8_mapped(uint32_t address, uint8_t value) {
  if (MemoryDevice* d = pages_[address >> 12]) {
    d->write8(address, value);
    return charge_bus(*d, 1);
  }
  if (rom_pages_[address >> 12]) return;
  memory_[address] = value;
}

// Video memory accesses move the clock: once their time adds up, the access is a safe point,
// so that a program that only draws still sees its interrupts and script events on time.
void Machine::charge_bus(const MemoryDevice& d, uint32_t accesses) {
  core_->device_accesses += accesses;
  bus_units_ += uint64_t(d.access_ns()) * kPitHz * accesses;
  if (bus_units_ >= kBusUnitsPerSafePoint) serve(0);
}

uint32_t Machine::same_owner_bytes(uint32_t address, uint32_t count) const {
  uint32_t page = address >> 12;
  uint32_t end = (page + 1) << 12;
  while (end < kAddressSpaceBytes && end - address < count && pages_[end >> 12] == pages_[page] &&
         rom_pages_[end >> 12] == rom_pages_[page])
    end += 1u << 12;
  return std::min(count, end - address);
}

void Machine::read_block(uint32_t address, void* out, uint32_t count) {
  auto* o = static_cast<uint8_t*>(out);
  address &= kAddressMask;
  if (count == 0) return;
  if (const uint8_t* view = ram_view(address, count)) {
    std::memcpy(o, view, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) o[i] = read8(address + i);
}

void Machine::write_block(uint32_t address, const void* data, uint32_t count) {
  write_span(address, static_cast<const uint8_t*>(data), count);
}

void Machine::write_span(uint32_t address, const uint8_t* data, uint32_t count, SpanTiming timing) {
  store_span(address, data, 0, count, timing);
}

void Machine::fill_span(uint32_t address, uint8_t value, uint32_t count, SpanTiming timing) {
  store_span(address, nullptr, value, count, timing);
}

uint32_t Machine::bytes_to_safe_point(const MemoryDevice& d) const {
  const uint64_t per_byte = uint64_t(d.access_ns()) * kPitHz;
  if (per_byte == 0) return UINT32_MAX;
  if (bus_units_ >= kBusUnitsPerSafePoint) return 1;
  return uint32_t(std::min<uint64_t>((kBusUnitsPerSafePoint - bus_units_ + per_byte - 1) / per_byte, UINT32_MAX));
}

void Machine::store_span(uint32_t address, const uint8_t* data, uint8_t value, uint32_t count, SpanTiming timing) {
  while (count > 0) {
    address &= kAddressMask;
    uint32_t n = same_owner_bytes(address, count);
    if (MemoryDevice* d = pages_[address >> 12]) {
      if (timing == SpanTiming::as_bytes) n = std::min(n, bytes_to_safe_point(*d));
      if (data) d->write_span(address, data, n);
      else d->fill_span(address, value, n);
      charge_bus(*d, n);
    } else if (!rom_pages_[address >> 12]) {
      if (data) std::memcpy(memory_ + address, data, n);
      else std::memset(memory_ + address, value, n);
    }
    address += n;
    if (data) data += n;
    count -= n;
  }
}

void Machine::map_memory(uint32_t first, uint32_t last, MemoryDevice* device) {
  for (uint32_t page = first >> 12; page <= (last >> 12) && page < pages_.size(); ++page) pages_[page] = device;
  ram_bytes_ = std::min(ram_bytes_, first & ~0xFFFu);
}

void Machine::write_rom(uint32_t address, const void* data, uint32_t count) {
  auto* d = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < count; ++i) memory_[(address + i) & kAddressMask] = d[i];
}

void Machine::mark_rom(uint32_t first, uint32_t last) {
  for (uint32_t page = first >> 12; page <= (last >> 12) && page < rom_pages_.size(); ++page) rom_pages_[page] = true;
  ram_bytes_ = std::min(ram_bytes_, first & ~0xFFFu);
}

// ---- ports ----

uint8_t Machine::in8(uint16_t port) {
  safe_point();
  bool repeat = port == last_read_port_ && activity_ == activity_after_read_ + kWorkWeight;
  uint8_t value = bus_.in8(port);
  port_read(port, value, false, repeat);
  return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
  if (trace_) trace("out %04x %02x", port, value);
  if (!is_timer_or_pic_port(port)) ++core_->device_accesses;
  bus_.out8(port, value);
  safe_point();
}

uint16_t Machine::in16(uint16_t port) {
  safe_point();
  bool repeat = port == last_read_port_ && activity_ == activity_after_read_ + kWorkWeight;
  uint16_t value = bus_.in16(port);
  port_read(port, value, true, repeat);
  return value;
}

void Machine::out16(uint16_t port, uint16_t value) {
  if (trace_) trace("out %04x %04x", port, value);
  if (!is_timer_or_pic_port(port)) ++core_->device_accesses;
  bus_.out16(port, value);
  safe_point();
}

void Machine::port_read(uint16_t port, uint16_t value, bool word, bool repeat) {
  if (trace_) {
    TraceRun& run = trace_run_;
    if (run.count && run.port == port && run.word == word) {
      ++run.count;
      run.last = value;
    } else {
      write_trace_run();
      run = {1, port, word, value, core_->now_clocks};
    }
  }
  PortDevice* d = bus_.device_at(port);
  uint64_t change = d ? d->next_change_clocks(port) : kNever;
  if (change != kNever) note_clock_read();
  bool same_value = repeat && value == last_read_value_;
  repeated_reads_ = repeat ? repeated_reads_ + 1 : 0;
  last_read_port_ = port;
  last_read_value_ = value;
  activity_after_read_ = activity_;
  // A loop that does nothing but read this port, and has just read the same value again,
  // reads it on until it changes: let that time pass at once (interrupts and other events
  // still come at their times). After a read that saw a change the loop may be over.
  if (change != kNever && same_value && repeated_reads_ >= kRepeatedReadsBeforeSkip && change > core_->now_clocks)
    wait_until(std::min(change, next_event()));
}

// ---- interrupts ----

void Machine::set_vector(uint8_t n, FarPtr target) {
  write16(n * 4u, target.offset);
  write16(n * 4u + 2, target.segment);
}

FarPtr Machine::register_platform_handler(const char* name, InterruptHandler handler) {
  CoreState& c = *core_;
  uint32_t slot = c.platform_slots_used;
  for (uint32_t i = 0; i < c.platform_slots_used; ++i)
    if (std::strncmp(c.platform_slot_name[i], name, sizeof c.platform_slot_name[i]) == 0) slot = i;
  if (slot == c.platform_slots_used) {
    if (slot == kPlatformHandlerSlots) fatal("too many platform handlers");
    std::strncpy(c.platform_slot_name[slot], name, sizeof c.platform_slot_name[slot] - 1);
    ++c.platform_slots_used;
  }
  if (platform_handlers_.size() <= slot) platform_handlers_.resize(slot + 1);
  platform_handlers_[slot] = std::move(handler);
  FarPtr at{uint16_t(kPlatformHandlerBase + slot * 4), kPlatformHandlerSegment};
  uint8_t iret = kIret;
  write_rom(at.linear_address(), &iret, 1);
  return at;
}

FarPtr Machine::register_handler(InterruptHandler handler) {
  CoreState& c = *core_;
  if (c.program_slots_used == kProgramHandlerSlots) fatal("too many interrupt handlers");
  uint32_t slot = c.program_slots_used++;
  c.program_slot_owner[slot] = serial_;
  if (program_handlers_.size() <= slot) program_handlers_.resize(slot + 1);
  program_handlers_[slot] = std::move(handler);
  FarPtr at{uint16_t(slot * 4), kProgramHandlerSegment};
  uint8_t iret = kIret;
  write_rom(at.linear_address(), &iret, 1);
  return at;
}

bool Machine::is_program_handler(FarPtr target) const {
  constexpr uint32_t program_base = uint32_t(kProgramHandlerSegment) * 16;
  uint32_t address = target.linear_address();
  return address >= program_base && address < program_base + kProgramHandlerSlots * 4;
}

void Machine::dispatch(FarPtr target, Regs& regs) {
  uint32_t address = target.linear_address();
  constexpr uint32_t platform_base = uint32_t(kPlatformHandlerSegment) * 16 + kPlatformHandlerBase;
  constexpr uint32_t program_base = uint32_t(kProgramHandlerSegment) * 16;
  if (address >= platform_base && address < platform_base + kPlatformHandlerSlots * 4 && address % 4 == 0) {
    uint32_t slot = (address - platform_base) / 4;
    if (slot < platform_handlers_.size() && platform_handlers_[slot]) return platform_handlers_[slot](regs);
  } else if (address >= program_base && address < program_base + kProgramHandlerSlots * 4 && address % 4 == 0) {
    uint32_t slot = (address - program_base) / 4;
    // Only the process that registered a handler can run it; for any other process (or
    // after the program ended) the entry point is a bare IRET.
    if (core_->program_slot_owner[slot] == serial_ && slot < program_handlers_.size() && program_handlers_[slot])
      return program_handlers_[slot](regs);
  }
  // Anything else holds no code this machine can run: it acts as IRET.
}

void Machine::interrupt(uint8_t n, Regs& regs) {
  serve(kInterruptCostClocks);
  ++activity_;
  if (trace_) trace("int %02x ax=%04x bx=%04x cx=%04x dx=%04x", n, regs.ax, regs.bx, regs.cx, regs.dx);
  bool saved_if = core_->interrupts_enabled;
  core_->interrupts_enabled = false;
  dispatch(vector(n), regs);
  core_->interrupts_enabled = saved_if;
  regs.flags = uint16_t((regs.flags & ~kFlagInterrupt) | (saved_if ? kFlagInterrupt : 0));
  if (saved_if) deliver_interrupts();
}

void Machine::call_interrupt_handler(FarPtr target, Regs& regs) {
  // A program's handler chained from a hardware interrupt (a timer tick hook) keeps time.
  if (delivering_depth_ > 0 && is_program_handler(target)) note_clock_read();
  bool saved_if = core_->interrupts_enabled;
  dispatch(target, regs);
  core_->interrupts_enabled = saved_if;
}

void Machine::set_interrupts_enabled(bool on) {
  core_->interrupts_enabled = on;
  if (on) deliver_interrupts();
}

void Machine::deliver_interrupts() {
  if (delivering_depth_ > 16) return;
  while (core_->interrupts_enabled) {
    int vector_number = pic_->acknowledge();
    if (vector_number < 0) return;
    ++delivering_depth_;
    Regs regs;
    core_->interrupts_enabled = false;
    FarPtr target = vector(uint8_t(vector_number));
    if (is_program_handler(target)) note_clock_read();  // the program hooks a hardware interrupt
    dispatch(target, regs);
    core_->interrupts_enabled = true;
    --delivering_depth_;
  }
}

// ---- time ----

uint64_t Machine::take_bus_clocks() {
  uint64_t clocks = bus_units_ / kBusUnitsPerClock;
  bus_units_ %= kBusUnitsPerClock;
  return clocks;
}

void Machine::update_clock(uint64_t cost_clocks) {
  CoreState& c = *core_;
  c.now_clocks += cost_clocks;
  if (c.now_clocks > limit_clocks_) {
    std::string why = "the run went on past VPC_LIMIT (" + std::to_string(c.profile.limit_seconds) +
                      " virtual seconds)";
    end_machine(124, why.c_str());
  }
}

void Machine::set_host_clock(HostClock& clock) {
  host_clock_ = &clock;
  restart_wall_clock();
}

void Machine::restart_wall_clock() { core_->wall_origin_ns = host_clock_->now_ns() - ns_from_clocks(core_->now_clocks); }

// The window runs on the headless timeline: the wall clock never sets virtual time, it only
// says when the machine sleeps. At each point where the machine could have to wait for the
// world (a wait's end, a due event, a new picture to show) it sleeps while it is ahead of the
// wall clock; while it lags it runs on, and a long lag is dropped.
void Machine::keep_pace(bool waited) {
  CoreState& c = *core_;
  // A retrace start that the clock has crossed, by a step or a jump (nothing happened since):
  // the screen as it is now is the screen of that retrace. A process that has only begun to
  // watch (or watches again after a child ran) takes the present time.
  if (next_retrace && (!retrace_watched_ || c.now_clocks >= next_retrace_clocks_)) {
    const uint64_t retrace = retrace_watched_ ? next_retrace_clocks_ : c.now_clocks;
    retrace_watched_ = true;
    next_retrace_clocks_ = std::max(next_retrace(c.now_clocks), c.now_clocks + 1);
    if (on_retrace && on_retrace(retrace) && on_present) {
      last_present_ns_ = host_clock_->now_ns();
      on_present();
    }
  }
  if (waited || next_event() <= c.now_clocks) sleep_until_wall_reaches(c.now_clocks);
  else present_if_due();
}

void Machine::wait_for_wall_clock(uint64_t clocks) {
  if (core_->realtime) sleep_until_wall_reaches(clocks);
}

void Machine::sleep_until_wall_reaches(uint64_t clocks) {
  CoreState& c = *core_;
  const int64_t at_ns = ns_from_clocks(clocks);
  int64_t lag_ns = host_clock_->now_ns() - c.wall_origin_ns - at_ns;
  if (lag_ns > kMaxLagNs) {
    c.wall_origin_ns += lag_ns;
    return;
  }
  while (lag_ns < 0) {
    host_clock_->sleep_ns(std::min(-lag_ns, kSleepSliceNs));
    present_if_due();
    lag_ns = host_clock_->now_ns() - c.wall_origin_ns - at_ns;
  }
}

void Machine::sleep_for_input() {
  while (next_event() == kNever && !core_->ending) {
    host_clock_->sleep_ns(kSleepSliceNs);
    present_if_due();
  }
}

void Machine::run_devices() {
  uint64_t now_clocks = core_->now_clocks;
  for (TimedDevice* d : timed_)
    if (d->next_event_clocks() <= now_clocks) d->advance_to(now_clocks);
}

uint64_t Machine::next_event() const {
  uint64_t next = kNever;
  for (TimedDevice* d : timed_) next = std::min(next, d->next_event_clocks());
  return next;
}

void Machine::present_if_due() {
  if (!on_present || !core_->realtime) return;
  int64_t now_ns = host_clock_->now_ns();
  if (now_ns - last_present_ns_ < 8000000) return;
  last_present_ns_ = now_ns;
  on_present();
}

void Machine::serve(uint64_t cost_clocks, bool waited) {
  update_clock(cost_clocks + take_bus_clocks());
  if (core_->realtime) keep_pace(waited);
  run_devices();
  deliver_interrupts();
}

void Machine::safe_point(uint32_t cost_clocks) {
  serve(cost_clocks);
  activity_ += kWorkWeight;
}

void Machine::wait_until(uint64_t target_clocks) {
  CoreState& c = *core_;
  if (target_clocks == kNever) {
    if (!c.realtime) end_machine(124, "the program waits and nothing is left to happen");
    sleep_for_input();
  } else if (target_clocks > c.now_clocks) {
    c.now_clocks = std::min(target_clocks, limit_clocks_ == kNever ? kNever : limit_clocks_ + 1);
  }
  serve(0, true);
}

void Machine::idle(IdleReason reason) {
  CoreState& c = *core_;
  if (reason == IdleReason::time) {
    c.input_waiting = false;
    activity_ += kWorkWeight;
    wait_until(std::max(next_event(), c.now_clocks + 1));
    return;
  }
  // An empty input poll: cheap at first; a program that does nothing but poll is waiting.
  bool streak = activity_ - activity_at_last_poll_ <= kPollSlack;
  polls_in_a_row_ = streak ? polls_in_a_row_ + 1 : 0;
  if (!c.input_waiting || !streak) {
    c.input_waiting = true;
    c.input_wait_since = c.now_clocks;
  }
  // Waiting for input alone once nothing more can come ends the run; a program that also
  // watched the clock lately is waiting for a deadline and runs on to it.
  bool grace_over = c.input_exhausted && c.now_clocks - c.input_wait_since >= kInputGraceClocks;
  bool watches_clock = c.clock_read && c.now_clocks - c.clock_read_at < kInputGraceClocks;
  if (grace_over && !watches_clock) end_machine(124, "the script is used up and the program waits for input");
  // A program that watches the clock sees every step: after a jump to the next event it
  // reads the clock again before the next jump.
  bool may_jump = !watches_clock || c.clock_read_at >= last_poll_jump_clocks_;
  if (polls_in_a_row_ < kPollsBeforeIdle || !may_jump) {
    serve(kPollCostClocks);
  } else {
    wait_until(std::max(next_event(), c.now_clocks + 1));
    last_poll_jump_clocks_ = c.now_clocks;
  }
  activity_at_last_poll_ = activity_;
}

void Machine::delay_ms(uint32_t ms) {
  activity_ += kWorkWeight;
  core_->input_waiting = false;
  uint64_t target = core_->now_clocks + clocks_from_ms(ms);
  while (core_->now_clocks < target) wait_until(std::min(next_event(), target));
}

// ---- processes ----

bool Machine::is_root_process() const { return core_->root_pid == getpid(); }

int Machine::run_child(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  std::string path = std::string(core_->profile.bin_dir) + "/" + program;
  if (access(path.c_str(), X_OK) != 0) return -1;
  flush_trace();
  std::fflush(nullptr);
  std::cout.flush();
  std::cerr.flush();
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child goes when its parent goes (a run killed at its time-out leaves nothing behind).
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) std::_Exit(127);
    setenv("VPC_JOIN", std::to_string(fd_).c_str(), 1);
    for (const std::string& e : env) {
      auto eq = e.find('=');
      if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    std::_Exit(127);
  }
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, core_->realtime ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (done == 0) {
      if (on_present) on_present();
      host_clock_->sleep_ns(kChildWaitSliceNs);
    }
  }
  if (core_->ending) end_machine(core_->end_status);
  retrace_watched_ = false;  // the child ran the machine meanwhile
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void Machine::end_process(int status) {
  if (is_root_process()) {
    if (on_hold && core_->profile.window && core_->profile.hold && !core_->ending) {
      // The first program ended by itself: the end actions, then its last screen stays up.
      flush_trace();
      if (on_ending) std::exchange(on_ending, nullptr)();
      auto hold = std::move(on_hold);
      hold(status);
    }
    end_machine(status);
  }
  close_trace();
  std::fflush(nullptr);
  std::cout.flush();
  std::_Exit(status & 0xFF);
}

void Machine::output_failed(const std::string& message) {
  if (!core_->output_failed) {
    core_->output_failed = true;
    if (!core_->ending) end_machine(kOutputFailedStatus, message.c_str());
    std::fflush(nullptr);
    std::fprintf(stderr, "vpc: %s (status %d)\n", message.c_str(), kOutputFailedStatus);
  }
  core_->end_status = kOutputFailedStatus;
}

void Machine::end_machine(int status, const char* why) {
  bool first = !core_->ending;
  core_->ending = true;
  if (first) core_->end_status = status;
  status = core_->end_status;
  std::fflush(nullptr);
  std::cout.flush();
  if (first && why) std::fprintf(stderr, "vpc: %s (status %d)\n", why, status);
  if (first && trace_) trace("exit %04x", unsigned(status));
  flush_trace();
  if (on_ending) std::exchange(on_ending, nullptr)();
  if (is_root_process() && on_end) {
    auto hook = std::move(on_end);
    hook();
  }
  close_trace();
  std::fflush(nullptr);
  std::_Exit(core_->end_status & 0xFF);  // 125 when an output failed on the way
}

// ---- trace ----

void Machine::trace_line_at(uint64_t clocks, const char* format, va_list args) {
  std::fprintf(trace_, "%.6f ", seconds_from_clocks(clocks));
  std::vfprintf(trace_, format, args);
  std::fputc('\n', trace_);
}

void Machine::trace(const char* format, ...) {
  if (!trace_) return;
  write_trace_run();
  va_list args;
  va_start(args, format);
  trace_line_at(core_->now_clocks, format, args);
  va_end(args);
  check_trace();
}

// A run of one read is an ordinary line; a longer one gives its count and the last value.
void Machine::write_trace_run() {
  TraceRun& run = trace_run_;
  if (!trace_ || run.count == 0) return;
  uint32_t count = run.count;
  run.count = 0;
  const char* single = run.word ? "in %04x %04x" : "in %04x %02x";
  const char* repeated = run.word ? "in %04x x%x last %04x" : "in %04x x%x last %02x";
  auto line = [&](const char* format, ...) {
    va_list args;
    va_start(args, format);
    trace_line_at(run.first_clocks, format, args);
    va_end(args);
  };
  if (count == 1) line(single, run.port, run.last);
  else line(repeated, run.port, count, run.last);
}

void Machine::flush_trace() {
  write_trace_run();
  if (trace_ && std::fflush(trace_) != 0) trace_failed(errno);
  check_trace();
}

void Machine::close_trace() {
  write_trace_run();
  if (!trace_) return;
  std::FILE* f = std::exchange(trace_, nullptr);
  bool written = !ferror_unlocked(f);
  int error = errno;
  if (std::fclose(f) != 0) {
    written = false;
    error = errno;
  }
  if (!written) trace_failed(error);
}

void Machine::trace_failed(int error) {
  // No more lines: the file is lost, and the lines of the end must not fail again.
  if (trace_) std::fclose(std::exchange(trace_, nullptr));
  output_failed(std::string("cannot write the trace ") + core_->profile.trace + ": " +
                std::strerror(error ? error : EIO));
}

}  // namespace pc
