#include "player/iff_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/cpu.h"
#include "player/arithmetic.h"
#include "player/failures.h"
#include "player/memory.h"
#include "player/player_data.h"
#include "player/read_buffer.h"

namespace play {

namespace {

constexpr IffResult kIdIlbm = iff_id("ILBM");
constexpr IffResult kIdPbm = iff_id("PBM ");
constexpr IffResult kIdBmhd = iff_id("BMHD");
constexpr IffResult kIdCmap = iff_id("CMAP");
constexpr IffResult kIdGrab = iff_id("GRAB");
constexpr IffResult kIdCrng = iff_id("CRNG");
constexpr IffResult kIdDpps = iff_id("DPPS");
constexpr IffResult kIdDpan = iff_id("DPAN");
constexpr IffResult kIdBody = iff_id("BODY");
constexpr IffResult kIdTiny = iff_id("TINY");

constexpr int32_t kGrabBytes = 4;
constexpr int32_t kCrngBytes = 8;
// CRNG rates count 60ths of a second; cycling ticks come 18.2 times a second. From this
// rate on a range steps at every tick.
constexpr uint16_t kFastestCrngRate = 4915;
constexpr int kChunkPixels = 256;    // planes_to_chunky works in pieces of this many pixels

const IffClientProcs kPictureProcs{reject_group, reject_group, handle_picture_form, reject_group};

IffLoaderState& loader() { return player_data().iff_loader; }

// The largest ByteRun1 coding of a row: one control byte for every 128 bytes.
uint32_t largest_packed_row(uint32_t row_bytes) { return row_bytes + (row_bytes + 127) / 128; }

// The input window of a BODY: refilled from the chunk when fewer bytes than one packed row
// are left, so that each row decodes from memory.
struct BodyWindow {
  uint8_t* bytes = nullptr;   // in the data segment
  uint32_t capacity = 0;
  uint32_t at = 0;            // the next unread byte
  uint32_t end = 0;           // the end of the valid bytes
  uint32_t largest_row = 0;

  uint32_t left() const { return end - at; }

  IffResult refill(IffContext& body) {
    if (left() >= largest_row) return kIffOk;
    const uint32_t kept = left();
    std::memmove(bytes, bytes + at, kept);
    at = 0;
    end = kept;
    // As many bytes as were used up, but no more than the chunk has left.
    int32_t wanted = int32_t(capacity - kept);
    wanted = std::min(wanted, body.chunk_size - body.chunk_read);
    const IffResult read = read_chunk_bytes(body, bytes + kept, wanted);
    if (read < 0) return read;
    end += uint32_t(wanted);
    return kIffOk;
  }

  // One row of `row_bytes` into `to`: ByteRun1 or raw; bad_form when the row does not come
  // out exactly or its bytes are not all there.
  IffResult take_row(uint8_t* to, uint32_t row_bytes, uint8_t compression) {
    const uint8_t* from = bytes + at;
    if (compression == kCompressionByteRun1) {
      if (unpack_byterun1(from, to, int32_t(left()), int32_t(row_bytes)) != 0) return kIffBadForm;
    } else {
      if (left() < row_bytes) return kIffBadForm;
      std::memcpy(to, from, row_bytes);
      from += row_bytes;
    }
    at = uint32_t(from - bytes);
    return kIffOk;
  }
};

// A DOS block of `bytes` for rows, seen from the host; its segment stays 0 when DOS has none.
struct RowBlock {
  uint16_t segment = 0;
  uint8_t* bytes = nullptr;

  explicit RowBlock(uint32_t size) {
    segment = alloc_block(uint16_t(size));
    if (segment) bytes = pc::machine().ram_view(segment, 0, size);
  }
  ~RowBlock() { free_block(segment); }
  RowBlock(const RowBlock&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;
  bool held() const { return bytes != nullptr; }
};

// The request's table of colour ranges, when it has one that lies in the data segment.
CycleRange* cycle_table(const PictureRequest& request) {
  if (request.cycle_ranges == 0) return nullptr;
  return reinterpret_cast<CycleRange*>(
      crt::near_bytes(request.cycle_ranges, uint32_t(request.cycle_capacity) * sizeof(CycleRange)));
}

IffResult read_crng(IffContext& form, IffLoaderState& s) {
  CycleRange* table = cycle_table(*s.request);
  if (!table || s.ranges_taken >= s.request->cycle_capacity) return kIffOk;  // skipped
  CycleRange& range = table[s.ranges_taken];
  const IffResult read = read_chunk_bytes(form, &range, kCrngBytes);
  if (read < 0) return read;
  convert_crng(reinterpret_cast<uint8_t*>(&range));
  ++s.ranges_taken;
  range.rate = range.rate >= kFastestCrngRate ? kCycleStep : scale_word(range.rate, 60, 18);
  if (range.low > range.high) std::swap(range.low, range.high);
  return kIffOk;
}

IffResult read_grab(IffContext& form, IffLoaderState& s) {
  uint8_t* grab = s.work;
  const IffResult read = read_chunk_bytes(form, grab, kGrabBytes);
  if (read < 0) return read;
  convert_grab(grab);
  std::memcpy(&s.request->hot_x, grab, 2);
  std::memcpy(&s.request->hot_y, grab + 2, 2);
  s.request->flags |= kRequestHotSpot;
  return kIffOk;
}

IffResult read_dpps(IffContext& form, const PictureRequest& request) {
  uint8_t* settings = request.settings_block ? crt::near_bytes(request.settings_block, kSettingsBlockBytes) : nullptr;
  if (!settings) return kIffOk;  // skipped
  const IffResult read = read_chunk_bytes(form, settings, kSettingsBlockBytes);
  if (read == kIffOk) convert_dpps(settings);
  return read;
}

void fill_request_from_bmhd(PictureRequest& request, const Bmhd& bmhd) {
  request.width = bmhd.width;
  request.height = bmhd.height;
  request.x = bmhd.x;
  request.y = bmhd.y;
  request.planes = bmhd.planes;
  request.masking = bmhd.masking;
  request.transparent_colour = uint8_t(bmhd.transparent_colour);
  request.x_aspect = bmhd.x_aspect;
  request.y_aspect = bmhd.y_aspect;
  request.page_width = bmhd.page_width;
  request.page_height = bmhd.page_height;
}

IffResult read_body(IffContext& form, IffLoaderState& s) {
  // The DAC still holds the previous item's palette; a TINY picture would have shown it.
  if (!s.tiny_seen) set_palette(player_data().display.working_palette);
  if (!s.hook) return kIffFinished;
  if (s.hook(*s.request, PictureSize{s.bmhd.width, s.bmhd.height}) != 0) return kIffMangledFile;
  const BitmapDescriptor* bitmap = near_record<BitmapDescriptor>(s.request->bitmap);
  if (!bitmap) return kIffInternalError;
  const IffResult read = s.chunky ? read_pbm_body(form, *bitmap, s.request->mask_segment, s.bmhd, s.work, sizeof s.work)
                                  : read_ilbm_body(form, *bitmap, s.request->mask_segment, s.bmhd, s.work, sizeof s.work);
  return read == kIffOk ? kIffFinished : read;
}

// One chunk of the form: ok to go on, or the form's end (finished) or a failure.
IffResult take_chunk(IffContext& form, IffResult id, IffLoaderState& s) {
  switch (id) {
    case kIdBmhd: {
      s.bmhd_seen = 1;
      const IffResult read = read_chunk_bytes(form, &s.bmhd, sizeof s.bmhd);
      if (read == kIffOk) convert_bmhd(reinterpret_cast<uint8_t*>(&s.bmhd));
      return read;
    }
    case kIdCmap:
      s.cmap_count = kColourCount;
      s.request->flags |= kRequestColours;
      return read_cmap(form, s.cmap, s.cmap_count, s.packer);
    case kIdGrab:
      return read_grab(form, s);
    case kIdCrng:
      return read_crng(form, s);
    case kIdDpps:
      return read_dpps(form, *s.request);
    case kIdDpan:
      fail_iff_anim();
    case kIdBody:
    case kIdTiny:
      if (!s.bmhd_seen) return kIffBadForm;
      fill_request_from_bmhd(*s.request, s.bmhd);
      if (id == kIdTiny) {
        s.tiny_seen = 1;
        return kIffOk;
      }
      return read_body(form, s);
    default:
      return kIffOk;  // skipped by the next step
  }
}

}  // namespace

int load_iff_picture(int handle, PictureRequest& request, PaletteEntry* palette, PictureHook hook) {
  IffLoaderState& s = loader();
  s.bmhd = Bmhd{};
  s.bmhd_seen = s.tiny_seen = s.chunky = 0;
  s.cmap_count = 0;
  s.ranges_taken = 0;
  s.request = &request;
  s.palette = palette;
  s.hook = hook;
  s.packer = pack_colour;
  request.hot_x = request.hot_y = 0;

  open_read_buffer(0);
  const IffResult result = read_iff_file(handle, &kPictureProcs);
  close_read_buffer(handle);
  s.kept_result = result;
  s.request = nullptr;
  s.palette = nullptr;
  return result == kIffFinished ? 0 : 1;
}

IffResult take_iff_result() {
  IffLoaderState& s = loader();
  const IffResult kept = s.kept_result;
  s.kept_result = 0;
  return kept;
}

IffResult handle_picture_form(IffContext& found) {
  IffLoaderState& s = loader();
  if (found.sub_type != kIdIlbm && found.sub_type != kIdPbm) return kIffBadForm;
  s.chunky = found.sub_type == kIdPbm;
  IffContext& form = s.form;
  IffResult result = open_group(found, form);
  while (result >= 0) {
    const IffResult id = next_form_chunk(form);
    // The form ending before a BODY leaves no picture.
    if (id == kIffEndOfGroup) return kIffBadForm;
    if (id < 0) return id;
    result = take_chunk(form, id, s);
  }
  if (result != kIffFinished) return result;
  close_group(form);
  if (s.palette) std::memcpy(s.palette, s.cmap, size_t(s.cmap_count) * sizeof(PaletteEntry));
  return result;
}

IffResult read_cmap(IffContext& context, PaletteEntry* table, uint16_t& count, ColourPacker packer) {
  uint16_t n = uint16_t(std::min<int32_t>(context.chunk_size / 3, count));
  count = n;
  uint8_t* rgb = loader().work;
  for (uint16_t i = 0; i < n; ++i) {
    const IffResult read = read_chunk_bytes(context, rgb, 3);
    if (read < 0) return read;
    const uint32_t packed = packer(rgb[0], rgb[1], rgb[2], uint8_t(i));
    table[i] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), 0};
  }
  return kIffOk;
}

uint32_t pack_colour(uint8_t red, uint8_t green, uint8_t blue, uint8_t) {
  auto widen = [](uint8_t c) { return uint32_t(c < 4 ? 0 : c | 3); };
  return widen(red) << 16 | widen(green) << 8 | widen(blue);
}

IffResult read_ilbm_body(IffContext& context, const BitmapDescriptor& bitmap, uint16_t, const Bmhd& bmhd, uint8_t* work,
                         uint32_t work_bytes) {
  // Widths count in 32 bits: a 16-bit W + 15 would wrap for the widest pictures.
  const uint32_t planes_read = bmhd.planes + (bmhd.masking == kMaskingMaskPlane ? 1u : 0u);
  const uint32_t row_bytes = (uint32_t(bmhd.width) + 15) / 16 * 2;
  const uint16_t rows = std::min(bitmap.height, bmhd.height);
  const uint32_t pixels = std::min<uint32_t>(row_bytes * 8, bitmap.bytes_per_row);
  const uint16_t planes_combined = std::min<uint16_t>(bmhd.planes, kMostPlanesCombined);
  const uint32_t largest_row = largest_packed_row(row_bytes);

  if (bmhd.compression > kCompressionByteRun1 || 2 * largest_row > work_bytes || planes_read > kMostPlanesRead)
    return kIffInternalError;
  RowBlock plane_rows(kMostPlanesRead * row_bytes);
  if (!plane_rows.held()) return kIffInternalError;
  std::memset(plane_rows.bytes, 0, kMostPlanesRead * row_bytes);

  // The first row's worth of the work buffer is set aside; the rest is the input window.
  BodyWindow window{work + row_bytes, work_bytes - row_bytes, 0, 0, largest_row};
  for (uint16_t r = 0; r < rows; ++r) {
    // The mask plane, last in each row, is read into its row and dropped.
    for (uint32_t p = 0; p < planes_read; ++p) {
      IffResult step = window.refill(context);
      if (step == kIffOk) step = window.take_row(plane_rows.bytes + p * row_bytes, row_bytes, bmhd.compression);
      if (step < 0) return step;
    }
    planes_to_chunky({0, plane_rows.segment}, uint16_t(row_bytes), planes_combined, row_address(bitmap, r, 0),
                     uint16_t(pixels), 8, 0);
  }
  return kIffOk;
}

IffResult read_pbm_body(IffContext& context, const BitmapDescriptor& bitmap, uint16_t, const Bmhd& bmhd, uint8_t* work,
                        uint32_t work_bytes) {
  // An even number of bytes a row, counted in 32 bits: W + 1 wraps at 65535 in 16.
  const uint32_t row_bytes = (uint32_t(bmhd.width) + 1) & ~1u;
  const uint16_t rows = std::min(bitmap.height, bmhd.height);
  const uint32_t largest_row = largest_packed_row(row_bytes);
  if (bmhd.compression > kCompressionByteRun1 || work_bytes < largest_row) return kIffInternalError;
  RowBlock row(row_bytes);
  if (!row.held()) return kIffInternalError;

  BodyWindow window{work, work_bytes, 0, 0, largest_row};
  const uint16_t kept = uint16_t(std::min<uint32_t>(bitmap.bytes_per_row, row_bytes));
  for (uint16_t r = 0; r < rows; ++r) {
    IffResult step = window.refill(context);
    if (step == kIffOk) step = window.take_row(row.bytes, row_bytes, bmhd.compression);
    if (step < 0) return step;
    const pc::FarPtr to = row_address(bitmap, r, 0);
    far_copy(row.segment, 0, to.segment, to.offset, kept);
  }
  return kIffOk;
}

int unpack_byterun1(const uint8_t*& input, uint8_t*& output, int32_t available, int32_t wanted) {
  while (wanted > 0) {
    if (--available < 0) return 1;
    const uint8_t n = *input++;
    if (n < 128) {
      const int32_t count = n + 1;
      available -= count;
      wanted -= count;
      if (available < 0 || wanted < 0) return 1;
      std::memcpy(output, input, size_t(count));
      input += count;
      output += count;
    } else if (n > 128) {
      const int32_t count = 257 - n;
      if (--available < 0) return 1;
      wanted -= count;
      if (wanted < 0) return 1;
      std::memset(output, *input++, size_t(count));
      output += count;
    }
    // 80h codes nothing.
  }
  return 0;
}

void planes_to_chunky(pc::FarPtr first_plane, uint16_t distance, uint16_t planes, pc::FarPtr destination,
                      uint16_t pixels, uint8_t bits, uint16_t skip) {
  if (planes == 0 || pixels == 0 || distance == 0) return;
  pc::Machine& m = pc::machine();
  const uint32_t source = first_plane.linear_address();
  uint8_t chunky[kChunkPixels];
  uint8_t plane_bytes[kChunkPixels / 8 + 1];
  for (uint32_t x0 = 0; x0 < pixels; x0 += kChunkPixels) {
    const uint32_t count = std::min<uint32_t>(kChunkPixels, pixels - x0);
    std::memset(chunky, 0, count);
    // Planes above the eighth add nothing to a byte.
    for (uint32_t p = 0; bits == 8 && p < planes && p < 8; ++p) {
      const uint32_t first_pixel = skip + x0;
      const uint32_t first_byte = first_pixel / 8, last_byte = (first_pixel + count - 1) / 8;
      m.read_block(source + p * distance + first_byte, plane_bytes, last_byte - first_byte + 1);
      for (uint32_t x = 0; x < count; ++x) {
        const uint32_t at = first_pixel + x - first_byte * 8;
        if (plane_bytes[at / 8] & (0x80 >> (at % 8))) chunky[x] = uint8_t(chunky[x] | 1u << p);
      }
    }
    m.write_block(destination.linear_address() + x0, chunky, count);
  }
}

pc::FarPtr row_address(const BitmapDescriptor& bitmap, uint16_t row, uint16_t plane) {
  const uint8_t* table = crt::near_bytes(bitmap.row_offsets, uint32_t(row + 1) * 2);
  const uint16_t offset = table ? uint16_t(table[row * 2] | table[row * 2 + 1] << 8) : 0;
  return {offset, bitmap.plane_segments[plane % 4]};  // a descriptor has four planes
}

}  // namespace play
