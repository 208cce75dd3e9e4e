// The EGA and VGA registers the drawing operations program: the sequencer's map mask and
// the graphics controller's set/reset, function and read map, by index and data port.
#pragma once
#include <cstdint>

#include "platform/machine/cpu.h"

namespace vumex {

inline constexpr uint16_t kSeqIndex = 0x3C4;
inline constexpr uint16_t kSeqData = 0x3C5;
inline constexpr uint8_t kSeqMapMask = 0x02;
inline constexpr uint16_t kGcIndex = 0x3CE;
inline constexpr uint16_t kGcData = 0x3CF;
inline constexpr uint8_t kGcSetReset = 0x00;
inline constexpr uint8_t kGcEnableSetReset = 0x01;
inline constexpr uint8_t kGcFunction = 0x03;  // data rotate and function select
inline constexpr uint8_t kGcReadMap = 0x04;

inline void out_indexed(uint16_t index_port, uint16_t data_port, uint8_t index, uint8_t value) {
  pc::out8(index_port, index);
  pc::out8(data_port, value);
}

}  // namespace vumex
