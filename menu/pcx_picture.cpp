/*
 * Reads a PCX header and draws the picture into EGA, CGA or Hercules display memory. The steps
 * depend on each other: the header sizes the plane buffers, and the buffers, display_kind,
 * copy_bytes and last_line must be set before the picture is shown. Drawing opens the file again,
 * skips the header and, line by line, decodes all planes into the buffers before copying them to
 * the screen.
 */
#include "menu/pcx_picture.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/console.h"

namespace menu {

namespace {

constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint8_t kSeqMapMask = 2;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint16_t kGraphicsData = 0x3CF;
constexpr uint8_t kGcEnableSetReset = 1;
constexpr uint8_t kGcMode = 5;

constexpr uint16_t kEgaSegment = 0xA000;
constexpr uint16_t kCgaSegment = 0xB800;
constexpr uint16_t kHerculesSegment = 0xB000;

bool file_at_end(void* context) {
  bool at_end = true;
  // An error from the end test counts as the end, so the decoder hands out zeros instead of
  // reading on.
  if (pc::console::bytes_eof(*static_cast<pc::console::ByteFile*>(context), at_end) != 0) return true;
  return at_end;
}

uint16_t file_read(void* context, uint8_t* out, uint16_t count) {
  uint32_t got = 0;
  if (pc::console::read_bytes(*static_cast<pc::console::ByteFile*>(context), out, count, got) != 0) return 0;
  return uint16_t(got > count ? count : got);
}

void copy_line(pc::FarPtr from, uint16_t segment, uint16_t offset, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    pc::poke8(segment, uint16_t(offset + i), pc::peek8(from.segment, uint16_t(from.offset + i)));
}

}  // namespace

int16_t read_pcx_header(PcxHeader& header, const char* name) {
  // Cleared first, so a failed open leaves zeros and not the fields of an earlier picture.
  std::memset(header.bytes, 0, sizeof header.bytes);
  pc::console::ByteFile file;
  if (int error = pc::console::open_bytes(file, name); error != 0) return int16_t(error);
  uint32_t got = 0;
  int error = pc::console::read_bytes(file, header.bytes, kPcxHeaderBytes, got);
  if (error != 0 || got < kPcxHeaderBytes) {
    pc::console::close_bytes(file);
    return error != 0 ? int16_t(error) : kPcxShortFile;
  }
  int16_t result = int16_t(pc::console::close_bytes(file));
  // A bad version replaces an error from closing.
  if (check_pcx_version(header) != 0) result = kPcxBadVersion;
  return result;
}

void allocate_plane_buffers(PcxPicture& picture, const PcxHeader& header) {
  for (uint8_t p = 0; p < header.planes() && p < kPcxMaxPlanes; ++p)
    picture.plane_buffers[p] = pc::console::heap_allocate(header.bytes_per_line(), "allocate_plane_buffers");
}

// The header must still hold the plane count used for the allocation; with a smaller one the later
// blocks would stay allocated.
void release_plane_buffers(PcxPicture& picture, const PcxHeader& header) {
  for (uint8_t p = 0; p < header.planes() && p < kPcxMaxPlanes; ++p) {
    pc::console::heap_free(picture.plane_buffers[p]);
    picture.plane_buffers[p] = {};
  }
}

void select_write_plane(uint8_t plane) {
  pc::out8(kSequencerIndex, kSeqMapMask);
  // One bit per plane: plane 2 gives mask 4, so processor writes reach that plane alone.
  pc::out8(kSequencerData, uint8_t(1u << plane));
}

void set_graphics_register(uint8_t index, uint8_t value) {
  pc::out8(kGraphicsIndex, index);
  pc::out8(kGraphicsData, value);
}

void show_pcx_picture(const PcxPicture& picture, const PcxHeader& header, const char* name) {
  pc::console::ByteFile file;
  if (pc::console::open_bytes(file, name) != 0) return;
  if (pc::console::seek_bytes(file, kPcxHeaderBytes) != 0) {
    pc::console::close_bytes(file);
    return;
  }
  PcxInput input{&file, file_at_end, file_read};
  PcxDecoder decoder;  // set to its start values for every picture
  reset_pcx_decoder(decoder);
  // A display_kind of 0, which the enum does not name, is drawn as EGA.
  bool planar = picture.display_kind == DisplayKind::ega || uint16_t(picture.display_kind) == 0;
  if (planar) {
    set_graphics_register(kGcMode, 0);           // write mode 0, read mode 0
    set_graphics_register(kGcEnableSetReset, 0); // processor data goes to the planes unchanged
  }
  uint8_t planes = header.planes() < kPcxMaxPlanes ? header.planes() : kPcxMaxPlanes;
  for (int32_t y = 0; y <= picture.last_line; ++y) {
    // All planes are decoded even where only plane 0 is shown, because the next line's data comes
    // after them in the file.
    decode_pcx_line(decoder, input, planes, header.bytes_per_line(), [&](uint8_t p, uint16_t i, uint8_t b) {
      pc::FarPtr buffer = picture.plane_buffers[p];
      pc::poke8(buffer.segment, uint16_t(buffer.offset + i), b);
    });
    if (planar) {
      for (uint8_t p = 0; p < planes; ++p) {
        select_write_plane(p);
        // The planes share one address range, so each goes to the same offset; the map mask keeps
        // them apart.
        copy_line(picture.plane_buffers[p], kEgaSegment, uint16_t(y * 80), picture.copy_bytes);
      }
    } else if (planes > 0 && picture.display_kind == DisplayKind::cga) {
      copy_line(picture.plane_buffers[0], kCgaSegment, uint16_t((y >> 1) * 80 + (y & 1) * 0x2000),
                picture.copy_bytes);
    } else if (planes > 0) {
      copy_line(picture.plane_buffers[0], kHerculesSegment, uint16_t((y >> 2) * 90 + (y & 3) * 0x2000),
                picture.copy_bytes);
    }
  }
  pc::console::close_bytes(file);
  if (planar) {
    // The loop selects one plane at a time, so all four are opened again for whatever draws next.
    pc::out8(kSequencerIndex, kSeqMapMask);
    pc::out8(kSequencerData, 0x0F);
  }
}

}  // namespace menu
