// The virtual PC. Its whole state (memory, device registers, clock, process table) is one
// record in a shared memory mapping, so that a program started by DOS exec runs as its own
// host process on the same machine. `Machine` is this process's view of that record: the
// port bus, the memory map, the native interrupt handlers and the devices, all bound to it.
#pragma once
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/machine/address.h"
#include "platform/machine/bus.h"
#include "platform/machine/device.h"
#include "platform/machine/host_clock.h"
#include "platform/machine/pic.h"
#include "platform/machine/pit.h"
#include "platform/machine/profile.h"
#include "platform/machine/regs.h"

namespace pc {

using InterruptHandler = std::function<void(Regs&)>;

// Costs of the operations that move the virtual clock, in PIT input clocks (~0.84 us each).
inline constexpr uint32_t kPortCostClocks = 1;
inline constexpr uint32_t kInterruptCostClocks = 12;
inline constexpr uint64_t clocks_from_ms(uint64_t ms) { return ms * kPitHz / 1000; }
inline constexpr double seconds_from_clocks(uint64_t clocks) { return double(clocks) / kPitHz; }
// In a window, a lag behind the wall clock longer than this (a stopped process, a debugger)
// is dropped by moving the wall clock's origin; a shorter one is caught up by running flat out.
inline constexpr int64_t kMaxLagNs = 250000000;

// Where native handlers live in the address space. Each entry point is 4 bytes of ROM
// holding IRET, so a program that looks at a vector sees an ordinary far address.
//
// The upper memory area as the machine lays it out:
//   A0000-BFFFF  video memory (the adapter's window)
//   C0000-C7FFF  the video ROM of EGA, VGA and super-VGA cards (else an empty socket)
//   E0000-E2FFF  the MCGA's fonts and tables
//   F0000-F03FF  the platform's handler entry points (256 slots, every process)
//   F1000-F2FFF  the programs' handler entry points (2048 slots, one program each)
//   F8000-FFFFF  the system ROM proper, which programs search: the Tandy 1000's name
//                (FC000), the Toshiba mark (FE000), the video parameter table (FF0A4),
//                the upper and lower 8x8 fonts (FF600, FFA6E) and the model byte (FFFFE)
// The handler slots stay below F8000 so that no program reading the ROM finds them there.
inline constexpr uint16_t kPlatformHandlerSegment = 0xF000;  // F000:0000.. platform (every process)
inline constexpr uint16_t kPlatformHandlerBase = 0x0000;
inline constexpr uint32_t kPlatformHandlerSlots = 256;
inline constexpr uint16_t kProgramHandlerSegment = 0xF100;   // F100:0000.. one program each
inline constexpr uint32_t kProgramHandlerSlots = 2048;

// How a span write's bus time reaches the clock (see Machine::write_span).
enum class SpanTiming : uint8_t { one_access, as_bytes };

// Why a program idles: an input poll that found nothing, or a plain wait for time to pass.
enum class IdleReason : uint8_t { time, input };

struct ProcessSlot {
  int32_t host_pid = 0;   // 0 = free
  uint32_t serial = 0;    // unique over the machine's life
};

// The machine's own record in the shared mapping (devices keep theirs as named records).
struct CoreState {
  uint32_t magic = 0;
  uint32_t mapping_bytes = 0;
  Profile profile;
  uint64_t now_clocks = 0;
  bool interrupts_enabled = true;
  bool realtime = false;           // a window: the machine keeps pace with the wall clock
  int64_t wall_origin_ns = 0;      // host clock at virtual clock 0 (realtime)
  // Accesses to device memory and writes to ports other than the timer's and the interrupt
  // controller's: the presenter takes an unchanged count as an unchanged picture.
  uint64_t device_accesses = 0;
  PicRegs pic;
  PitRegs pit;
  uint32_t next_serial = 1;
  int32_t root_pid = 0;
  uint32_t program_slot_owner[kProgramHandlerSlots] = {};  // serial of the registering process
  uint32_t program_slots_used = 0;
  char platform_slot_name[kPlatformHandlerSlots][32] = {};
  uint32_t platform_slots_used = 0;
  bool ending = false;             // the machine is ending with end_status
  int32_t end_status = 0;
  bool output_failed = false;      // a harness output could not be written (status 125)
  // Input idling: the machine ends (status 124) once the input is used up and a program has
  // only waited for input for a while, unless it also watches the clock (then it waits for a
  // deadline and is fast-forwarded to it).
  bool input_exhausted = false;
  bool input_waiting = false;
  uint64_t input_wait_since = 0;
  bool clock_read = false;         // a program has read the time (see note_clock_read)
  uint64_t clock_read_at = 0;      // when it did last
  // Named records of the other modules in the mapping.
  struct Record {
    char name[32];
    uint32_t offset;
    uint32_t size;
  } records[64] = {};
  uint32_t record_count = 0;
  uint32_t heap_top = 0;           // bump allocator over the mapping
};

class Machine {
 public:
  // A new machine in a fresh mapping, or this process joining the mapping behind `fd`.
  static std::unique_ptr<Machine> boot(const Profile& profile);
  static std::unique_ptr<Machine> join(int fd);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine of this process (set by boot/join; the one piece of process-wide state).
  static Machine& current() { return current_ ? *current_ : no_machine(); }
  static bool has_current() { return current_ != nullptr; }

  bool fresh() const { return fresh_; }  // booted here (records are new) rather than joined
  int mapping_fd() const { return fd_; }
  CoreState& core() { return *core_; }
  const Profile& profile() const { return core_->profile; }
  uint32_t process_serial() const { return serial_; }

  // Named records in the shared mapping: created (value-initialised) when the machine boots,
  // found again when a process joins. T must hold no pointers. `name` must be a string that
  // lives as long as the process (a literal or a named constant): this process remembers each
  // record by the address of its name, so that a record on a hot path is found in constant
  // time.
  template <class T>
  T& record(const char* name) {
    static_assert(std::is_trivially_copyable_v<T>, "shared records hold plain data only");
    if (void* known = known_record(name, sizeof(T))) return *static_cast<T*>(known);
    bool created = false;
    void* p = record_bytes(name, sizeof(T), alignof(T), created);
    // A new record's bytes are zero, which is all a record without member initialisers holds.
    constexpr bool zero_is_new = std::is_trivially_default_constructible_v<T>;
    return created && !zero_is_new ? *new (p) T{} : *static_cast<T*>(p);
  }

  // ---- memory ----
  uint8_t* memory() { return memory_; }  // the raw 1 MB (RAM, ROM, and the bytes behind devices)
  // Conventional memory is read and written straight; other addresses go to the device that
  // answers them (charging its bus time) or to ROM, which ignores writes.
  uint8_t read8(uint32_t address) {
    address &= kAddressMask;
    return address < ram_bytes_ ? memory_[address] : read8_mapped(address);
  }
  void write8(uint32_t address, uint8_t value) {
    address &= kAddressMask;
    if (address < ram_bytes_) memory_[address] = value;
    else write8_mapped(address, value);
  }
  uint16_t read16(uint32_t address) { return uint16_t(read8(address) | read8((address + 1) & kAddressMask) << 8); }
  void write16(uint32_t address, uint16_t value) {
    write8(address, uint8_t(value));
    write8((address + 1) & kAddressMask, uint8_t(value >> 8));
  }
  // `count` bytes from `address` up, wrapping at 1 MB: one copy where the span is plain RAM,
  // else byte by byte (read) or as a span (write).
  void read_block(uint32_t address, void* out, uint32_t count);
  void write_block(uint32_t address, const void* data, uint32_t count);
  // Span writes and fills: the same as `count` consecutive write8 calls from `address` up
  // (wrapping at 1 MB), done in one move per device: plain RAM is copied, a device takes the
  // part of the span it answers through its span method (video memory: the adapter's fast
  // path where its register state allows one), ROM ignores its part. Each byte that reaches
  // a device is charged the device's bus time, as a byte write is. Decoders use these to
  // put runs and rows into video memory without a call per byte.
  //
  // Bus time gathered by device accesses goes onto the clock at the next safe point; an
  // access that brings it to 100 us is a safe point itself (interrupts may be delivered
  // there, as between any two instructions of a real program). A span is one access
  // (`SpanTiming::one_access`), or (`SpanTiming::as_bytes`) has the safe points of the byte
  // writes it stands for: it goes in pieces that end where a byte write would reach one, so
  // that the clock, and what an interrupt there sees, are those of the byte writes.
  void write_span(uint32_t address, const uint8_t* data, uint32_t count,
                  SpanTiming timing = SpanTiming::one_access);
  void fill_span(uint32_t address, uint8_t value, uint32_t count, SpanTiming timing = SpanTiming::one_access);
  // A checked host view of plain RAM: the host address of [address, address + count) when
  // the whole span is conventional memory (no device, no ROM, no wrap at 1 MB), else null.
  // Hot loops work through it instead of a call per byte; the pointer stays valid for the
  // life of this process.
  uint8_t* ram_view(uint32_t address, uint32_t count) {
    return uint64_t(address) + count > ram_bytes_ ? nullptr : memory_ + address;
  }
  uint8_t* ram_view(uint16_t segment, uint16_t offset, uint32_t count) {
    return ram_view(linear(segment, offset), count);
  }
  // A device answers this linear range (whole 4 KB pages).
  void map_memory(uint32_t first, uint32_t last, MemoryDevice* device);
  // ROM is read-only to programs; the platform fills it with this.
  void write_rom(uint32_t address, const void* data, uint32_t count);
  void mark_rom(uint32_t first, uint32_t last);

  // ---- ports ----
  Bus& bus() { return bus_; }
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);
  uint16_t in16(uint16_t port);
  void out16(uint16_t port, uint16_t value);

  // ---- interrupts ----
  FarPtr vector(uint8_t n) { return FarPtr::unpack(uint32_t(read16(n * 4u)) | uint32_t(read16(n * 4u + 2)) << 16); }
  void set_vector(uint8_t n, FarPtr target);
  // A handler of the platform, at the same far address in every process of the machine.
  FarPtr register_platform_handler(const char* name, InterruptHandler handler);
  // A handler of this program; its far address acts as a bare IRET once the program ends.
  FarPtr register_handler(InterruptHandler handler);
  // INT n: a safe point, then the handler the vector names, with IF cleared on entry and
  // restored on return (the handler's carry and zero flags reach the caller).
  void interrupt(uint8_t n, Regs& regs);
  // PUSHF + CALL FAR target: calls a handler as an interrupt (chaining to a saved vector).
  void call_interrupt_handler(FarPtr target, Regs& regs);
  bool interrupts_enabled() const { return core_->interrupts_enabled; }
  void set_interrupts_enabled(bool on);  // STI is a safe point, CLI is not
  Pic& pic() { return *pic_; }
  Pit& pit() { return *pit_; }

  // ---- time ----
  // What a program reads of the time: INT 1Ah, a timer count, a status bit that follows the
  // beam. A program whose own handler runs at interrupt level watches the clock as well. A
  // program that waits for input and watches the clock is waiting for a deadline.
  void note_clock_read() {
    core_->clock_read = true;
    core_->clock_read_at = core_->now_clocks;
  }
  uint64_t now() const { return core_->now_clocks; }
  double now_seconds() const { return seconds_from_clocks(core_->now_clocks); }
  void add_timed(TimedDevice* device) { timed_.push_back(device); }
  // Let `cost` clocks pass, bring devices up to the clock and deliver interrupts.
  void safe_point(uint32_t cost_clocks = kPortCostClocks);
  // Nothing to do until something happens: fast-forward (headless) or sleep (window) to the
  // next event of any device.
  void idle(IdleReason reason = IdleReason::time);
  // Spend `ms` milliseconds of machine time, serving interrupts meanwhile.
  void delay_ms(uint32_t ms);
  // Input sources call this when something arrived (a key, a mouse move).
  void input_arrived() { core_->input_waiting = false; }
  // The host clock a window run keeps pace with (the system's unless a test sets its own);
  // setting it starts the wall clock at the present virtual time.
  void set_host_clock(HostClock& clock);
  HostClock& host_clock() { return *host_clock_; }
  // Makes the present virtual time the wall clock's present (a window that has just opened).
  void restart_wall_clock();

  // ---- processes ----
  // Runs a host program as a child process on this machine and waits for it; returns its
  // host exit status (or -1 when it could not be started). `env` adds NAME=VALUE entries.
  int run_child(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env);
  // Ends this process with `status`: the whole machine when it is the first program (which
  // then has ended by itself).
  [[noreturn]] void end_process(int status);
  // Ends the whole machine, whichever process runs.
  [[noreturn]] void end_machine(int status, const char* why = nullptr);
  bool is_root_process() const;
  // A harness output (the trace, a shot, a text dump) could not be written, flushed or
  // closed: the run ends with status 125 and `message` (the first such message only), in
  // place of the program's own status, whichever process finds it. Returns only when the
  // machine is ending already (its end actions go on; the status is 125).
  void output_failed(const std::string& message);

  // Hooks of the host layer.
  std::function<void()> on_present;   // called often in a window: host events, the screen
  // The start of the displayed card's next vertical retrace after a clock (set by the
  // display), and what a window does there: take a snapshot of the screen for that retrace,
  // true when it is new (then the window's process shows it at once). The snapshot is no
  // machine event: it is taken as virtual time crosses the retrace start; a new one is
  // published once the wall clock has reached that time (wait_for_wall_clock).
  std::function<uint64_t(uint64_t after_clocks)> next_retrace;
  std::function<bool(uint64_t retrace_clocks)> on_retrace;
  // Realtime: sleep until the wall clock reaches `clocks` (headless: nothing).
  void wait_for_wall_clock(uint64_t clocks);
  // Called once as the machine ends, in the process that ends it, whatever ends it, before
  // anything is closed (the script's end actions).
  std::function<void()> on_ending;
  // Called in the root process when the first program has ended by itself, before on_end:
  // the window keeps the last screen up until the user dismisses it.
  std::function<void(int status)> on_hold;
  std::function<void()> on_end;       // called once in the root process before it exits

  // Keeps a device object of this process alive as long as the machine object.
  template <class T>
  T* keep(std::unique_ptr<T> object) {
    T* p = object.get();
    kept_.push_back(std::shared_ptr<void>(std::move(object)));
    return p;
  }

  // This process's own object of type T, made on first use and freed with the machine
  // object: host state that the other processes of the machine must not share (descriptors,
  // what a process has read of the host).
  template <class T>
  T& process_object() {
    for (auto& [type, object] : process_objects_)
      if (type == std::type_index(typeid(T))) return *static_cast<T*>(object.get());
    auto object = std::make_shared<T>();
    process_objects_.emplace_back(std::type_index(typeid(T)), object);
    return *object;
  }

  // ---- trace ----
  // One line per event; a run of reads of one port with nothing traced between them is one
  // line: "<first time> in <port> x<count> last <value>" (count in hexadecimal).
  bool tracing() const { return trace_ != nullptr; }
  void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void flush_trace();

 private:
  // The trace could not be opened, written, flushed or closed: the run ends (output_failed).
  void trace_failed(int error);
  void check_trace() {
    if (trace_ && ferror_unlocked(trace_)) trace_failed(errno);
  }
  // Writes out and closes the trace as a process ends.
  void close_trace();
  Machine() = default;
  [[noreturn]] static Machine& no_machine();
  void bind();
  // The record this process has already found under `name` (by the name's address), or null.
  void* known_record(const char* name, uint32_t size) const {
    const KnownRecord& k = known_records_[known_slot(name)];
    return k.name == name && k.size == size ? k.bytes : nullptr;
  }
  static uint32_t known_slot(const char* name) {
    return uint32_t((reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 58);
  }
  void* record_bytes(const char* name, uint32_t size, uint32_t align, bool& created);
  uint8_t read8_mapped(uint32_t address);
  void write8_mapped(uint32_t address, uint8_t value);
  // The pages from `address` on that share its device (or its RAM or ROM), up to `count` bytes.
  uint32_t same_owner_bytes(uint32_t address, uint32_t count) const;
  // A span write of `data`, or (no data) a fill with `value`, a part per owner of the pages.
  void store_span(uint32_t address, const uint8_t* data, uint8_t value, uint32_t count, SpanTiming timing);
  void charge_bus(const MemoryDevice& d, uint32_t accesses);
  // How many byte accesses of `d` from now on bring the bus time to a safe point (at least 1).
  uint32_t bytes_to_safe_point(const MemoryDevice& d) const;
  uint64_t take_bus_clocks();
  bool is_program_handler(FarPtr target) const;
  void dispatch(FarPtr target, Regs& regs);
  void deliver_interrupts();
  void update_clock(uint64_t cost_clocks);
  // Realtime: at a wait's end, a due event or a retrace start, sleep until the wall clock
  // reaches the virtual time (or drop a long lag); take the snapshot at a retrace start.
  void keep_pace(bool waited);
  void sleep_until_wall_reaches(uint64_t clocks);
  // Realtime, nothing left to wait for: sleep until the window gives input.
  void sleep_for_input();
  void run_devices();
  uint64_t next_event() const;
  void present_if_due();
  // Move the clock on by `cost_clocks` and the bus time gathered since, keep pace with the
  // wall clock (a window; `waited`: a wait has just ended), bring devices up to the clock and
  // deliver interrupts.
  void serve(uint64_t cost_clocks, bool waited = false);
  void wait_until(uint64_t target_clocks);
  // A read of `port` has been served: trace it, and fast-forward a loop that only polls a
  // port whose value follows the clock.
  void port_read(uint16_t port, uint16_t value, bool word, bool repeat);
  void write_trace_run();
  void trace_line_at(uint64_t clocks, const char* format, va_list args);

  static inline Machine* current_ = nullptr;
  int fd_ = -1;
  bool fresh_ = false;
  uint8_t* base_ = nullptr;
  CoreState* core_ = nullptr;
  uint8_t* memory_ = nullptr;
  uint32_t ram_bytes_ = 0;                      // conventional memory: no device, no ROM
  uint64_t bus_units_ = 0;                      // bus time not yet on the clock, ns x kPitHz
  uint64_t limit_clocks_ = kNever;              // VPC_LIMIT, headless
  uint32_t serial_ = 0;
  Bus bus_;
  std::array<MemoryDevice*, 256> pages_{};      // 4 KB pages
  std::array<bool, 256> rom_pages_{};
  struct KnownRecord {
    const char* name = nullptr;
    void* bytes = nullptr;
    uint32_t size = 0;
  };
  std::array<KnownRecord, 64> known_records_{};  // by known_slot; a clash keeps the later one
  std::vector<InterruptHandler> platform_handlers_;
  std::vector<InterruptHandler> program_handlers_;
  std::vector<TimedDevice*> timed_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Pit> pit_;
  std::FILE* trace_ = nullptr;
  int delivering_depth_ = 0;
  uint64_t activity_ = 0;               // work done, weighted (see idle)
  uint64_t activity_at_last_poll_ = 0;
  uint32_t polls_in_a_row_ = 0;
  uint64_t last_poll_jump_clocks_ = 0;          // an empty input poll last fast-forwarded
  // The last port read, its value and the activity after it: a read of the same port with
  // no activity between is a repeat (a poll loop).
  uint16_t last_read_port_ = 0;
  uint16_t last_read_value_ = 0;
  uint64_t activity_after_read_ = 0;
  uint32_t repeated_reads_ = 0;
  struct TraceRun {
    uint32_t count = 0;           // 0: no run open
    uint16_t port = 0;
    bool word = false;
    uint16_t last = 0;
    uint64_t first_clocks = 0;
  } trace_run_;
  int64_t last_present_ns_ = 0;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> process_objects_;
  HostClock* host_clock_ = &system_host_clock();
  uint64_t next_retrace_clocks_ = 0;            // the next snapshot (realtime)
  bool retrace_watched_ = false;                // next_retrace_clocks_ is this process's own
  std::vector<std::shared_ptr<void>> kept_;     // last: freed first, before what they use
};

}  // namespace pc
