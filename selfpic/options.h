// The viewer's command-line options and the adapter codes they choose.
#pragma once
#include <cstdint>
#include <functional>

namespace vun {

// AdapterCode: which set-up the viewer uses.
inline constexpr uint16_t kAdapterCga = 0x01;
inline constexpr uint16_t kAdapterEga = 0x03;
inline constexpr uint16_t kAdapterHercules = 0x07;
inline constexpr uint16_t kAdapterVga = 0x09;  // VGA or MCGA
inline constexpr uint16_t kAdapterTseng = 0x2E;
inline constexpr uint16_t kAdapterTrident = 0x5D;
inline constexpr uint16_t kAdapterParadise = 0x5F;
inline constexpr uint16_t kAdapterAti = 0x62;
inline constexpr uint16_t kAdapterNone = 0xFFFF;

// The four super-VGA codes, which are also their cards' 640x480x256 BIOS modes.
bool is_banked_adapter(uint16_t code);

// What the scan asks the program to do besides setting the option state.
enum class OptionAction : uint8_t { none, version, help };

struct OptionState {
  uint16_t adapter = kAdapterNone;
  uint8_t banked = 0;           // FFh: a super-VGA option chose a banked card
  uint8_t no_text_restore = 0;  // FFh: "/DIS"
  uint16_t seconds = 0;         // "/Wnn"; 0 = wait for a key
  uint16_t key_ends_wait = 0;   // FFFFh: "/KEY"
  OptionAction action = OptionAction::none;
};

// Reads one byte of the program segment prefix (offset 80h is the tail's length byte, the
// text starts at 81h); the comparison may read past the tail into the rest of memory.
using PspReader = std::function<uint8_t(uint16_t offset)>;

// Scans the command tail. Stops at "/VER" or "?" with the action set (options behind them
// are not read). `depth` is the picture's depth from its header.
OptionState parse_options(const PspReader& psp, uint16_t depth);

}  // namespace vun
