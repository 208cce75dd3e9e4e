// The VGA/MCGA DAC: pixel mask 3C6h, read index 3C7h (write; reading it gives the state:
// 0 after a write index, 3 after a read index), write index 3C8h, data 3C9h. Each entry is
// three 6-bit values; after the third value of an entry the index moves on by one.
#pragma once
#include <cstdint>

namespace pc {

struct DacRegs {
  uint8_t mask = 0xFF;
  uint8_t write_index = 0;
  uint8_t read_index = 0;
  uint8_t write_step = 0;  // 0-2: red, green, blue of the entry being written
  uint8_t read_step = 0;
  uint8_t reading = 0;     // the state 3C7h reports: 3 read, 0 write
  uint8_t pending[3] = {};
  uint8_t colour[256][3] = {};
};

class Dac {
 public:
  explicit Dac(DacRegs& regs) : r_(regs) {}
  void set_mask(uint8_t v) { r_.mask = v; }
  uint8_t mask() const { return r_.mask; }
  void set_read_index(uint8_t v) { r_.read_index = v; r_.read_step = 0; r_.reading = 3; }
  void set_write_index(uint8_t v) { r_.write_index = v; r_.write_step = 0; r_.reading = 0; }
  uint8_t state() const { return r_.reading; }
  uint8_t write_index() const { return r_.write_index; }
  void write_data(uint8_t v);
  uint8_t read_data();
  // 8-bit RGB of an entry, 0x00RRGGBB.
  uint32_t rgb(uint8_t n) const {
    auto widen = [](uint8_t v) { return uint32_t(v << 2 | v >> 4); };
    return widen(r_.colour[n][0]) << 16 | widen(r_.colour[n][1]) << 8 | widen(r_.colour[n][2]);
  }

 private:
  DacRegs& r_;
};

}  // namespace pc
