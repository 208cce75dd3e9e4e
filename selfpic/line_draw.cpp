#include "selfpic/line_draw.h"

#include <algorithm>

#include "platform/machine/cpu.h"

namespace vun {

uint8_t MachineLineIo::read(uint16_t segment, uint16_t offset) { return pc::peek8(segment, offset); }
void MachineLineIo::store(uint16_t segment, uint16_t offset, uint8_t value) { pc::poke8(segment, offset, value); }
void MachineLineIo::select_bank(uint8_t bank) { vun::select_bank(bank); }
uint16_t MachineLineIo::current_bank() { return vun::current_bank(); }
void MachineLineIo::set_map_mask(uint8_t mask) { vun::set_map_mask(mask); }

namespace {

uint8_t next_byte(LineIo& io, DrawState& s) {
  const uint8_t b = io.read(s.read.segment, s.read.offset);
  ++s.read.offset;  // wraps inside the segment, as a string instruction does
  return b;
}

// Stores at the destination and steps it; past the window's last byte the next bank follows.
void put_byte(LineIo& io, uint16_t segment, uint16_t& destination, uint8_t value, bool bank_step) {
  io.store(segment, destination, value);
  ++destination;
  if (bank_step && destination == 0) io.select_bank(uint8_t(io.current_bank() + 1));
}

// A raw line: `visible_bytes` copied, then the read position moves on by `line_bytes` from
// where the line began.
void copy_raw_line(LineIo& io, DrawState& s, uint16_t segment, uint16_t destination, bool bank_step) {
  const uint16_t start = s.read.offset;
  for (uint16_t i = 0; i < s.visible_bytes; ++i)
    put_byte(io, segment, destination, io.read(s.read.segment, uint16_t(start + i)), bank_step);
  s.read.offset = uint16_t(start + s.line_bytes);
}

void write_line(LineIo& io, DrawState& s, const DrawJob& job, uint16_t destination, bool bank_step) {
  const uint16_t segment = job.geometry.screen_segment;
  if (job.header.compression == kCompressionRle)
    decode_rle_line(io, s, segment, destination, bank_step);
  else
    copy_raw_line(io, s, segment, destination, bank_step);
}

bool is_planar(uint16_t depth) { return depth != 1 && depth <= 4; }

}  // namespace

uint32_t decode_rle_line(LineIo& io, DrawState& s, uint16_t segment, uint16_t destination, bool bank_step) {
  uint32_t n = 0;
  uint32_t empty_runs = 0;
  // The line-end test follows each code, so even a line of no bytes reads one code.
  do {
    const uint8_t b = next_byte(io, s);
    ++s.source_advance;
    if ((b & 0xC0) == 0xC0) {
      const uint8_t count = b & 0x3F;
      const uint8_t v = next_byte(io, s);
      ++s.source_advance;
      // A count of 0 stores nothing; a line made of nothing else ends here (see above).
      if (count == 0 && ++empty_runs >= kMaxEmptyRunsPerLine) break;
      for (uint8_t i = 0; i < count; ++i) {
        if (n < s.visible_bytes) put_byte(io, segment, destination, v, bank_step);
        ++n;  // copies past the line's end are dropped, not carried into the next line
      }
    } else {
      if (n < s.visible_bytes) put_byte(io, segment, destination, b, bank_step);
      ++n;
    }
  } while (n < s.line_bytes);
  return n;
}

uint16_t draw_picture(LineIo& io, const DrawJob& job) {
  const PictureHeader& h = job.header;
  const ScreenGeometry& g = job.geometry;
  const bool rle = h.compression == kCompressionRle;
  DrawState s;
  s.source = {kDataOffset, job.image_segment};
  // Line geometry. Depths 2-4 are bit planes (a depth of 0 has no plane to draw).
  if (is_planar(h.depth)) {
    s.line_bytes = uint16_t((uint32_t(h.width) + 7) / 8);
    s.source_advance = uint16_t(s.line_bytes * h.depth);
  } else {
    s.line_bytes = h.bytes_per_line;
    s.source_advance = h.bytes_per_line;
  }
  s.visible_bytes = std::min(s.line_bytes, g.screen_bytes_per_line);
  const uint16_t raw_advance = s.source_advance;
  const uint16_t lines = std::min<uint16_t>(std::min(g.screen_height, kLineTableEntries), h.height);

  for (s.line_number = 0; s.line_number < lines; ++s.line_number) {
    // The table is read in the form the mode set-up built.
    const uint16_t entry_bytes = job.banked ? 4 : 2;
    const uint16_t at = uint16_t(kScreenLineTable + s.line_number * entry_bytes);
    const uint16_t offset = uint16_t(io.read(job.image_segment, at) | io.read(job.image_segment, uint16_t(at + 1)) << 8);
    s.read = s.source;
    s.source_advance = rle ? 0 : raw_advance;
    if (job.banked) {
      const uint8_t bank = io.read(job.image_segment, uint16_t(at + 2));
      const bool crossing = io.read(job.image_segment, uint16_t(at + 3)) != 0;
      io.select_bank(bank);
      write_line(io, s, job, offset, crossing);
    } else if (!is_planar(h.depth)) {
      write_line(io, s, job, offset, false);
    } else {
      for (uint16_t p = 0; p < h.depth; ++p) {
        io.set_map_mask(uint8_t(1u << p));
        write_line(io, s, job, offset, false);  // every plane to the same offset
      }
      io.set_map_mask(0x0F);
    }
    // Normalise the source pointer so that the data may run past 64 KB.
    s.source.segment = uint16_t(s.source.segment + s.source.offset / 16);
    s.source.offset = uint16_t(s.source.offset % 16 + s.source_advance);
  }
  return lines;
}

}  // namespace vun
