// The EGA menu's picture "40.exe": its header read through DOS before graphics start, its
// plane buffers, and its lines decoded into display memory after graphics start.
#pragma once
#include <cstdint>

#include "menu/pcx_decode.h"
#include "platform/machine/address.h"

namespace menu {

// The layout into which picture lines are copied.
enum class DisplayKind : uint16_t { ega = 1, cga = 2, hercules = 3 };

struct PcxPicture {
  DisplayKind display_kind = DisplayKind::ega;
  pc::FarPtr plane_buffers[kPcxMaxPlanes] = {};
  uint16_t copy_bytes = 0;
  int16_t last_line = -1;
};

// 0, the DOS error of opening, reading or closing, kPcxShortFile or kPcxBadVersion.
int16_t read_pcx_header(PcxHeader& header, const char* name);
// One heap block of bytes-per-line bytes for every plane (run-time error 203 when out of
// memory), and their release.
void allocate_plane_buffers(PcxPicture& picture, const PcxHeader& header);
void release_plane_buffers(PcxPicture& picture, const PcxHeader& header);
void show_pcx_picture(const PcxPicture& picture, const PcxHeader& header, const char* name);

void select_write_plane(uint8_t plane);
void set_graphics_register(uint8_t index, uint8_t value);

}  // namespace menu
