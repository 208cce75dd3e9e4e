/*
 * Moves palettes between pictures, the video hardware and a shadow copy of the EGA palette
 * registers. apply_picture_palette converts a picture's palette block to a form the current mode
 * can use and sends it out; capture_palette builds a block from what is now in force. DAC entries
 * pass through dac_transfer, EGA values through the shadow, which set_ega_palette sends to the
 * hardware as a whole. The mode must be current before any of this runs, since its letter and
 * colour mask choose the route.
 */
#include "viewer/palette.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "viewer/hardware.h"
#include "viewer/image.h"
#include "viewer/interrupts.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/near_heap.h"
#include "viewer/picture.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kBiosModeControl = 0x0065;
constexpr uint16_t kBiosColourSelect = 0x0066;
constexpr uint16_t kBiosSavePointer = 0x00A8;
constexpr uint16_t kSaveAreaPointerOffset = 4;  // second far pointer of the save pointer table

constexpr uint16_t kAttributePort = 0x3C0;
constexpr uint8_t kAttributePaletteOn = 0x20;
constexpr uint16_t kDacMaskPort = 0x3C6;
constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kCgaModePort = 0x3D8;
constexpr uint16_t kCgaColourPort = 0x3D9;
constexpr uint16_t kMonoCrtcIndex = 0x3B4;
constexpr uint16_t kMonoCrtcData = 0x3B5;
constexpr uint8_t kIncolorPaletteEnable = 0x17;
constexpr uint8_t kIncolorPaletteEnableValue = 0x1F;
constexpr uint8_t kIncolorPalette = 0x1C;
constexpr uint8_t kVerticalRetrace = 0x08;

constexpr uint8_t kBiosModeEgaFirst = 0x10;
constexpr uint8_t kBiosModeVga480 = 0x12;
constexpr uint8_t kBiosMode320x200x4 = 0x04;
constexpr uint8_t kBiosMode640x200x2 = 0x06;
constexpr uint8_t kEgaBrown = 0x14;
constexpr uint8_t kColourBrown = 6;

constexpr uint16_t kDacBurstBytes = 384;       // 128 entries with one block output
constexpr uint16_t k8086FirstBurstEntries = 63;
constexpr uint16_t k8086BurstEntries = 64;

bool letter_in(const char* letters) {
  const uint8_t letter = current_mode().current_mode_letter;
  // strchr also finds the closing null of the list, so letter 0 must be ruled out first.
  return letter != 0 && std::strchr(letters, letter) != nullptr;
}

bool cga_four_colour_mode() { return letter_in("AF"); }

uint8_t ega_colour_of(const uint8_t* dac) {
  // Each class has bit 0 for the primary and bit 3 for the secondary, so the shifts put red in
  // bits 2 and 5, green in 1 and 4, blue in 0 and 3. Levels 63, 21, 21 have classes 9, 8, 8 and
  // give 36 + 16 + 8 = 3Ch.
  return uint8_t(dac_level_classes[dac[0] & 0x3F] << 2 | dac_level_classes[dac[1] & 0x3F] << 1 |
                 dac_level_classes[dac[2] & 0x3F]);
}

// An EgaColour as the nearest colour number of the 16-colour CGA-style palettes.
uint8_t colour_number_of(uint8_t v) {
  if (v == kEgaBrown) return kColourBrown;
  const uint8_t p = v & 7;
  const uint8_t s = (v >> 3) & 7;
  // Primary bits give colours 1-7, and matching or full secondary bits add the intensity: 3Ch has
  // primaries 4 and secondaries 7, so it becomes 12, while 04h stays 4.
  if (p != 0) return (s == 7 || s == p) ? uint8_t(p + 8) : p;
  return s;
}

uint8_t level_to_ega_bits(uint8_t level) {
  switch (level) {
    case 0: return 0;
    case 1: return 8;
    case 2: return 1;
    default: return 9;
  }
}

// The row of cga_palette_table whose three colours match shadow bytes 1-3 best; ties go
// to the lower row, and a row matching all three ends the search.
uint8_t best_cga_palette() {
  const uint8_t* shadow = palette_state().ega_palette_shadow;
  uint8_t best = 0;
  int best_score = 0;
  for (uint8_t row = 0; row < 6; ++row) {
    int score = 0;
    for (int k = 1; k <= 3; ++k)
      if (cga_palette_table[row][k] == shadow[k]) ++score;
    if (score > best_score) {
      best = row;
      best_score = score;
    }
    if (score == 3) break;
  }
  return best;
}

void replace_block(Picture& p, uint16_t block) {
  near_release(p.palette);
  p.palette = block;
}

// The DAC's data port, one burst at a time from the start of a vertical retrace, with
// interrupts off from that start to the end of the burst.
template <class Transfer>
void dac_transfer(uint16_t first, uint16_t count, uint16_t index_port, Transfer transfer) {
  if (count == 0) return;
  const HardwareFlags& h = hardware_flags();
  wait_for_status_edge(h.status_port, kVerticalRetrace, true);
  pc::out8(kDacMaskPort, 0xFF);
  // The index is sent once only. The DAC moves on by itself after three bytes, so later bursts
  // carry on where the last one stopped.
  pc::out8(index_port, uint8_t(first));
  const uint32_t total_bytes = uint32_t(count) * 3;
  uint32_t done = 0;
  // A full palette of 256 entries goes out in two bursts of 128 here. An 8086 needs five: 63,
  // three times 64, and the last 1.
  if (!h.cpu_8086) {
    while (done < total_bytes) {
      if (done != 0) {
        pc::sti();
        wait_for_status_edge(h.status_port, kVerticalRetrace, true);
      }
      const uint32_t burst = total_bytes - done < kDacBurstBytes ? total_bytes - done : kDacBurstBytes;
      for (uint32_t i = 0; i < burst; ++i) transfer(done + i);
      done += burst;
    }
  } else {
    uint32_t entries_left = count;
    uint32_t burst_entries = k8086FirstBurstEntries;
    while (entries_left > 0) {
      if (done != 0) {
        pc::sti();
        wait_for_status_edge(h.status_port, kVerticalRetrace, true);
      }
      const uint32_t n = entries_left < burst_entries ? entries_left : burst_entries;
      for (uint32_t i = 0; i < n * 3; ++i) transfer(done + i);
      done += n * 3;
      entries_left -= n;
      burst_entries = k8086BurstEntries;
    }
  }
  pc::sti();
}

}  // namespace

const uint8_t default_ega_palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// By a 6-bit level: bit 3 the secondary, bit 0 the primary bit of one component.
const uint8_t dac_level_classes[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                // 0-11
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,        // 12-31
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,        // 32-51
    9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,                                // 52-63
};

const uint8_t class_levels[10] = {0, 2, 0, 0, 0, 0, 0, 0, 1, 3};

namespace {
constexpr uint8_t dac_level(int ega, int primary, int secondary) {
  return uint8_t(42 * ((ega >> primary) & 1) + 21 * ((ega >> secondary) & 1));
}
// EgaColour 14h has bits 4 and 2 set: bit 2 gives red 42, bit 4 gives green 21, and blue stays 0,
// which is brown.
constexpr EgaDacLevels make_dac_levels() {
  EgaDacLevels t{};
  for (int e = 0; e < 64; ++e) {
    t[0][size_t(e)] = dac_level(e, 2, 5);
    t[1][size_t(e)] = dac_level(e, 1, 4);
    t[2][size_t(e)] = dac_level(e, 0, 3);
  }
  return t;
}
}  // namespace

// Red, green and blue levels of each EgaColour: 42 for the primary bit, 21 for the secondary.
const EgaDacLevels ega_dac_levels = make_dac_levels();

// Rows are the palette numbers 0-5, shared with cga_palette_registers, so both tables must keep
// the same order. Column 0 stands for the background and is not compared.
const uint8_t cga_palette_table[6][4] = {
    {0, 3, 5, 7}, {0, 2, 4, 6}, {0, 3, 4, 7}, {0, 11, 13, 15}, {0, 10, 12, 14}, {0, 11, 12, 15},
};
const uint8_t cga_palette_registers[6][3] = {
    {0x03, 0x05, 0x07}, {0x02, 0x04, 0x06}, {0x03, 0x04, 0x07},
    {0x3B, 0x3D, 0x3F}, {0x3A, 0x3C, 0x3E}, {0x3B, 0x3C, 0x3F},
};
const uint8_t mcga_red_patches[4][3] = {{42, 0, 42}, {42, 0, 0}, {63, 21, 63}, {63, 21, 21}};

PaletteState& palette_state() { return initialised_data().palette; }

// Type 1 is a palette number and a background, 2 and 3 are sixteen one-byte colours, 4 and 5 are
// 256 and 16 DAC triples. The 0 for other types makes palette_block_usable_data refuse them.
uint16_t palette_data_length(uint16_t type) {
  switch (type) {
    case 1: return 2;
    case 2:
    case 3: return 16;
    case 4: return 768;
    case 5: return 48;
    default: return 0;
  }
}

uint16_t palette_block_create(uint8_t type, uint16_t data_length) {
  // The sum is made in 32 bits, so a length near FFFFh cannot wrap to a small block.
  const uint16_t block = near_alloc_or_die(uint32_t(kPaletteDataOffset) + data_length);
  uint8_t* b = near_bytes(block, kPaletteDataOffset);
  b[kPaletteLengthOffset] = uint8_t(data_length);
  b[kPaletteLengthOffset + 1] = uint8_t(data_length >> 8);
  b[kPaletteTypeOffset] = type;
  return block;
}

uint8_t palette_block_type(uint16_t block) { return near_bytes(block, kPaletteDataOffset)[kPaletteTypeOffset]; }

uint16_t palette_block_data_length(uint16_t block) {
  const uint8_t* b = near_bytes(block, kPaletteDataOffset);
  return uint16_t(b[kPaletteLengthOffset] | b[kPaletteLengthOffset + 1] << 8);
}

uint16_t palette_block_data(uint16_t block) { return uint16_t(block + kPaletteDataOffset); }

// Null for no block, an unknown type, or a recorded length shorter than the type needs. The
// pointer goes into the block, so it must not be used after the block is released.
uint8_t* palette_block_usable_data(uint16_t block) {
  if (block == 0) return nullptr;
  const uint16_t need = palette_data_length(palette_block_type(block));
  const uint16_t have = palette_block_data_length(block);
  if (need == 0 || have < need) return nullptr;
  return near_bytes(palette_block_data(block), need);
}

bool is_ega_register_mode() {
  if (letter_in("GN")) return true;
  // M, Q and V hold EGA registers on a digital display and 16 DAC entries on an analog one, so
  // this test and is_dac16_mode never both hold.
  return letter_in("MQV") && !hardware_flags().analog_display;
}
bool is_irgb_palette_mode() { return letter_in("BDJ"); }
bool is_dac16_mode() { return letter_in("MQV") && hardware_flags().analog_display; }

// Works down the block types, each branch returning once it is done. A block whose form does not
// suit the mode is rewritten or replaced, so the picture may end with another type than it came
// with: EGA values become DAC triples in a DAC mode, and DAC triples become a CGA pair, colour
// numbers or EGA values elsewhere. Without a picture or usable data nothing changes.
void apply_picture_palette(uint16_t picture) {
  if (picture == 0) return;
  Picture& p = picture_record(picture);
  uint8_t* data = palette_block_usable_data(p.palette);
  if (!data) return;
  uint8_t type = palette_block_type(p.palette);
  const CurrentMode& m = current_mode();
  PaletteState& s = palette_state();

  if (type == 1) {
    // From a file: a palette number outside 0-5 selects nothing, the background is a
    // colour number 0-15.
    if (cga_four_colour_mode()) select_cga_palette(data[0]);
    set_background(data[1] & 0x0F);
    return;
  }
  if (type == 2) {
    if (!is_irgb_palette_mode()) {
      // Colour numbers above 15 take their low 4 bits.
      for (int i = 0; i < 16; ++i) data[i] = default_ega_palette[data[i] & 0x0F];
      near_bytes(p.palette, kPaletteDataOffset)[kPaletteTypeOffset] = 3;
    }
    type = 3;
  }
  if (type == 3) {
    if (is_dac16_mode()) {
      // Filled before replace_block releases the old block, because data points into that one.
      const uint16_t block = palette_block_create(5, 48);
      uint8_t* entries = near_bytes(palette_block_data(block), 48);
      for (int i = 0; i < 16; ++i) {
        const uint8_t e = data[i] & 0x3F;
        entries[i * 3 + 0] = ega_dac_levels[0][e];
        entries[i * 3 + 1] = ega_dac_levels[1][e];
        entries[i * 3 + 2] = ega_dac_levels[2][e];
      }
      replace_block(picture_record(picture), block);
      set_dac_block(entries, 0, 16);
    } else if (letter_in("GMNQV")) {
      std::memcpy(s.ega_palette_shadow, data, 16);
      set_ega_palette();
    }
    return;
  }
  if (type == 4 && (m.colour_mask == 255 || is_dac16_mode())) {
    set_dac_block(data, 0, uint16_t(m.colour_mask + 1));
    return;
  }
  if (type != 4 && type != 5) return;

  // Type 5, and type 4 by its first 16 entries.
  if (m.colour_mask == 1) return;
  if (is_dac16_mode() || m.colour_mask == 255) {
    set_dac_block(data, 0, 16);
    return;
  }
  for (int i = 0; i < 16; ++i) s.ega_palette_shadow[i] = ega_colour_of(data + i * 3);
  const bool colour_numbers = letter_in("ABDJF");
  if (colour_numbers)
    for (int i = 0; i < 16; ++i) s.ega_palette_shadow[i] = colour_number_of(s.ega_palette_shadow[i]);
  // The colours are in the shadow by now; data must not be read after this release.
  near_release(picture_record(picture).palette);
  if (cga_four_colour_mode()) {
    const uint16_t block = palette_block_create(1, 2);
    uint8_t* cga = near_bytes(palette_block_data(block), 2);
    // Both bytes are stored before select_cga_palette runs, since that can overwrite shadow
    // entries 0-3.
    cga[0] = best_cga_palette();
    cga[1] = s.ega_palette_shadow[0];
    picture_record(picture).palette = block;
    select_cga_palette(cga[0]);
    set_background(cga[1]);
    return;
  }
  const uint16_t block = palette_block_create(is_irgb_palette_mode() ? 2 : 3, 16);
  std::memcpy(near_bytes(palette_block_data(block), 16), s.ega_palette_shadow, 16);
  picture_record(picture).palette = block;
  set_ega_palette();
}

void capture_palette(uint16_t picture) {
  if (picture == 0) return;
  near_release(picture_record(picture).palette);
  const CurrentMode& m = current_mode();
  const PaletteState& s = palette_state();
  uint8_t type = 0;
  if (m.colour_mask == 255) {
    type = 4;
  } else {
    switch (m.current_mode_letter) {
      case 'A': type = 1; break;
      case 'B': case 'D': case 'J': {
        // Colour numbers are enough while every entry is at most 0Fh; one larger value makes it a
        // block of EGA values.
        type = 2;
        for (int i = 0; i < 16; ++i)
          if (s.ega_palette_shadow[i] > 0x0F) type = 3;
        break;
      }
      case 'F': case 'G': case 'N': type = 3; break;
      case 'M': case 'Q': case 'V': type = hardware_flags().analog_display ? 5 : 3; break;
      default: return;  // no block
    }
  }
  const uint16_t length = palette_data_length(type);
  const uint16_t block = palette_block_create(type, length);
  picture_record(picture).palette = block;
  uint8_t* data = near_bytes(palette_block_data(block), length);
  switch (type) {
    case 1:
      data[0] = s.cga_palette_number;
      data[1] = s.ega_palette_shadow[kOverscanIndex];
      break;
    case 2:
    case 3: std::memcpy(data, s.ega_palette_shadow, 16); break;
    case 4: get_dac_block(data, 0, 256); break;
    case 5: {
      // The registers map a pixel value to a DAC entry. When they map 0-15 to themselves, one
      // block read does; otherwise each entry is fetched through its register, at the cost of a
      // retrace wait per colour.
      bool identity = true;
      for (int i = 0; i < 16; ++i)
        if (s.ega_palette_shadow[i] != i) identity = false;
      if (identity) {
        get_dac_block(data, 0, 16);
      } else {
        for (int i = 0; i < 16; ++i) {
          uint8_t r = 0, g = 0, b = 0;
          get_dac_entry(s.ega_palette_shadow[i], r, g, b);
          data[i * 3] = r;
          data[i * 3 + 1] = g;
          data[i * 3 + 2] = b;
        }
      }
      break;
    }
    default: break;
  }
}

// In the EGA register modes a triple has levels 0-3 instead of DAC values: 3, 1, 0 become 9, 8, 0
// and then 36 + 16 + 0 = 34h. Entries from the overscan index up are left alone.
void set_palette_entries(const uint8_t* triples, uint16_t first, uint16_t count) {
  if (!is_ega_register_mode()) {
    set_dac_block(triples, first, count);
    return;
  }
  uint8_t* shadow = palette_state().ega_palette_shadow;
  for (uint16_t i = 0; i < count && first + i < kOverscanIndex; ++i) {
    const uint8_t* t = triples + i * 3;
    shadow[first + i] = uint8_t(level_to_ega_bits(t[0]) << 2 | level_to_ega_bits(t[1]) << 1 | level_to_ega_bits(t[2]));
  }
  set_ega_palette();
}

void get_palette_entries(uint8_t* triples, uint16_t first, uint16_t count) {
  if (!is_ega_register_mode()) {
    get_dac_block(triples, first, count);
    return;
  }
  // Read from the shadow, not the card: 34h gives classes 9, 8, 0 and so levels 3, 1, 0 again.
  const uint8_t* shadow = palette_state().ega_palette_shadow;
  for (uint16_t i = 0; i < count && first + i < kOverscanIndex; ++i) {
    const uint8_t v = shadow[first + i];
    triples[i * 3] = class_levels[(v >> 2) & 9];
    triples[i * 3 + 1] = class_levels[(v >> 1) & 9];
    triples[i * 3 + 2] = class_levels[v & 9];
  }
}

void set_dac_block(const uint8_t* source, uint16_t first, uint16_t count) {
  dac_transfer(first, count, kDacWriteIndexPort, [source](uint32_t i) { pc::out8(kDacDataPort, source[i]); });
}

void get_dac_block(uint8_t* destination, uint16_t first, uint16_t count) {
  dac_transfer(first, count, kDacReadIndexPort, [destination](uint32_t i) { destination[i] = pc::in8(kDacDataPort); });
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  const uint8_t entry[3] = {red, green, blue};
  set_dac_block(entry, index, 1);
}

void get_dac_entry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  uint8_t entry[3] = {};
  get_dac_block(entry, index, 1);
  red = entry[0];
  green = entry[1];
  blue = entry[2];
}

// Sends the 16 colours by one of three routes: the InColor card's own palette register, the BIOS,
// or the attribute controller's port. Mono equipment without that card gets nothing when the
// values go out as they stand. The shadow itself is not changed here.
void set_ega_palette() {
  const HardwareFlags& h = hardware_flags();
  PaletteState& s = palette_state();
  const uint8_t bios_mode = current_bios_mode();
  const bool as_they_stand = bios_mode >= kBiosModeEgaFirst || (h.mono_equipment && h.incolor) || !h.ega_colour;
  uint8_t converted[17];
  const uint8_t* values = s.ega_palette_shadow;
  if (!as_they_stand) {
    // The 200-line modes of an EGA take colour numbers: bit 3 (intensity) becomes the
    // secondary bits of all three colours.
    for (int i = 0; i < 16; ++i) {
      const uint8_t v = s.ega_palette_shadow[i] & 0x0F;
      // Number 12 (0Ch) becomes 3Ch and number 4 stays 4. The results go to a local copy, so the
      // shadow keeps its colour numbers.
      converted[i] = v >= 8 ? uint8_t(v | 0x38) : v;
    }
    converted[kOverscanIndex] = s.ega_palette_shadow[kOverscanIndex];
    values = converted;
  }
  if (as_they_stand && h.mono_equipment) {
    if (h.incolor) {
      InterruptsOff off;
      pc::out8(kMonoCrtcIndex, kIncolorPaletteEnable);
      pc::out8(kMonoCrtcData, kIncolorPaletteEnableValue);
      pc::out8(kMonoCrtcIndex, kIncolorPalette);
      pc::in8(kMonoCrtcData);  // restarts the card's palette sequence
      for (int i = 0; i < 16; ++i) pc::out8(kMonoCrtcData, values[i]);
    }
    return;
  }
  if (!h.ega_colour) {
    pc::Regs r;
    r.ax = 0x1002;
    r.es = data_segment();
    r.dx = near_offset(s.ega_palette_shadow);
    pc::intr(0x10, r);
    return;
  }
  wait_for_status_edge(h.status_port, kVerticalRetrace, true);
  pc::in8(h.status_port);  // the attribute controller's flip-flop to its index state
  for (uint8_t i = 0; i < 16; ++i) {
    // Index and value go to the same port in turn, so nothing may come between the two writes;
    // interrupts stay off up to the sti below.
    pc::out8(kAttributePort, i);
    pc::out8(kAttributePort, values[i]);
  }
  // The indexes above cleared this bit, which takes the palette from the display; the screen stays
  // blank until it is set again.
  pc::out8(kAttributePort, kAttributePaletteOn);
  pc::sti();
  // The BIOS's dynamic save area, when the save pointer table names one.
  const uint16_t table_offset = pc::peek16(kBiosData, kBiosSavePointer);
  const uint16_t table_segment = pc::peek16(kBiosData, kBiosSavePointer + 2);
  if (table_offset == 0 && table_segment == 0) return;
  const uint16_t area_offset = pc::peek16(table_segment, uint16_t(table_offset + kSaveAreaPointerOffset));
  const uint16_t area_segment = pc::peek16(table_segment, uint16_t(table_offset + kSaveAreaPointerOffset + 2));
  if (area_offset == 0 && area_segment == 0) return;
  for (uint16_t i = 0; i < 16; ++i) pc::poke8(area_segment, uint16_t(area_offset + i), values[i]);
}

void set_ega_register(uint8_t index, uint8_t value) {
  if (index > kOverscanIndex) return;
  palette_state().ega_palette_shadow[index] = value & 0x3F;
  set_ega_palette();
}

void load_default_ega_palette() {
  const HardwareFlags& h = hardware_flags();
  PaletteState& s = palette_state();
  const uint8_t bios_mode = current_bios_mode();
  const bool converted = bios_mode < kBiosModeEgaFirst && !(h.mono_equipment && h.incolor);
  const bool dac_indices = h.analog_display && bios_mode >= kBiosModeVga480;
  s.ega_palette_shadow[kOverscanIndex] = 0;
  // Below mode 10h set_ega_palette can expect colour numbers, and from mode 12h on an analog
  // display value n should pick DAC entry n, the identity that capture_palette looks for.
  // Otherwise the EGA values go in directly.
  for (uint8_t i = 0; i < 16; ++i) s.ega_palette_shadow[i] = converted || dac_indices ? i : default_ega_palette[i];
  set_ega_palette();
}

void select_cga_palette(uint8_t number) {
  if (current_mode().colour_mask == 3) set_cga_palette(number);
}

void set_cga_palette(uint8_t number) {
  if (number > 5) return;  // no such row
  PaletteState& s = palette_state();
  const HardwareFlags& h = hardware_flags();
  s.cga_palette_number = number;
  // Here the three colours are made with palette registers, and entry 0 takes the background that
  // set_background left in the overscan entry.
  if (h.pcjr || h.ega_colour) {
    s.ega_palette_shadow[0] = s.ega_palette_shadow[kOverscanIndex];
    for (int k = 0; k < 3; ++k) s.ega_palette_shadow[1 + k] = cga_palette_registers[number][k];
    set_ega_palette();
    return;
  }
  // The colour and mode ports cannot be read, so the BIOS's copies supply the other bits and are
  // updated after each write. Numbers 3-5 are 0-2 with intensity: 5 sets 10h, becomes 2, adds 20h,
  // and sets bit 2 of the mode control.
  uint8_t select = pc::peek8(kBiosData, kBiosColourSelect) & ~0x30;
  uint8_t n = number;
  if (n >= 3) {
    select |= 0x10;
    n = uint8_t(n - 3);
  }
  if (n != 1) select |= 0x20;
  pc::out8(kCgaColourPort, select);
  pc::poke8(kBiosData, kBiosColourSelect, select);
  uint8_t control = pc::peek8(kBiosData, kBiosModeControl) & ~0x04;
  if (n == 2) control |= 0x04;
  pc::out8(kCgaModePort, control);
  pc::poke8(kBiosData, kBiosModeControl, control);
  if (h.ps2_bios) {
    // The MCGA's DAC holds the CGA colours; its entry for the palette's red is patched.
    const int pair = number <= 2 ? 0 : 2;
    const uint8_t* patch = mcga_red_patches[pair + ((control & 0x04) ? 1 : 0)];
    set_dac_entry(number <= 2 ? 5 : 13, patch[0], patch[1], patch[2]);
  }
}

void set_background(uint8_t colour) {
  PaletteState& s = palette_state();
  const HardwareFlags& h = hardware_flags();
  s.ega_palette_shadow[kOverscanIndex] = colour;
  if (h.mono_equipment) return;
  const uint8_t bios_mode = current_bios_mode();
  uint8_t c = colour;
  if (bios_mode == kBiosMode640x200x2) {
    // In this mode the colour is that of the lit pixels, so black would hide the picture and 7 is
    // used.
    if (c == 0) c = 7;
    if (h.pcjr || h.ega_colour) {
      s.ega_palette_shadow[1] = c;
      set_ega_palette();
      return;
    }
  }
  pc::Regs r;
  r.ax = 0x0B00;
  r.bx = c;
  pc::intr(0x10, r);
  // Set again so that, where palette registers make the colours, the new background moves from the
  // overscan entry to entry 0.
  if (bios_mode == kBiosMode320x200x4) set_cga_palette(s.cga_palette_number);
}

// Fills 768 bytes: 16 standard colours, three bands of 16 two-component mixes, and three ramps of
// 64, together 16 + 48 + 192 = 256 entries.
void fill_builtin_palette(uint8_t* destination) {
  uint8_t* d = destination;
  for (int c = 0; c < 16; ++c) {
    const uint8_t bright = (c & 8) ? 21 : 0;
    d[0] = uint8_t(((c & 4) ? 42 : 0) + bright);
    d[1] = uint8_t(((c & 2) ? 42 : 0) + bright);
    d[2] = uint8_t(((c & 1) ? 42 : 0) + bright);
    d += 3;
  }
  destination[6 * 3 + 1] = 21;  // colour 6 is brown
  for (int band = 0; band < 3; ++band)
    for (int i = 0; i < 16; ++i) {
      // Runs 3, 7, 11 up to 63, so no step of these bands is black; the band number decides which
      // component is left out.
      const uint8_t v = uint8_t(3 + 4 * i);
      d[0] = band == 1 ? 0 : v;
      d[1] = band == 2 ? 0 : v;
      d[2] = band == 0 ? 0 : v;
      d += 3;
    }
  for (int band = 0; band < 3; ++band)
    for (uint8_t v = 0; v < 64; ++v) {
      d[0] = band == 0 ? v : 0;
      d[1] = band == 1 ? v : 0;
      d[2] = band == 2 ? v : 0;
      d += 3;
    }
}

void load_builtin_palette() {
  uint8_t buffer[768];
  fill_builtin_palette(buffer);
  set_dac_block(buffer, 0, 256);
}

}  // namespace vumex
