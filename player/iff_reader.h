// A reader of IFF files: nested groups and chunks, each level an IffContext that knows
// where its data ends, every step an IffResult. Groups found at the top of the file go to
// the caller's handlers.
#pragma once
#include <cstdint>

namespace play {

// Zero or above is success; above zero a chunk id, its four bytes as stored read as a
// little-endian number. Below zero:
using IffResult = int32_t;
inline constexpr IffResult kIffOk = 0;
inline constexpr IffResult kIffEndOfGroup = -1;
inline constexpr IffResult kIffFinished = -2;
inline constexpr IffResult kIffIoFailure = -3;
inline constexpr IffResult kIffNotIffFile = -4;
inline constexpr IffResult kIffNoSuchFile = -5;
inline constexpr IffResult kIffInternalError = -6;
inline constexpr IffResult kIffBadForm = -7;
inline constexpr IffResult kIffShortChunk = -8;
inline constexpr IffResult kIffMangledFile = -9;

constexpr IffResult iff_id(const char (&id)[5]) {
  return IffResult(uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
                   uint32_t(uint8_t(id[3])) << 24);
}
inline constexpr IffResult kIdForm = iff_id("FORM");
inline constexpr IffResult kIdList = iff_id("LIST");
inline constexpr IffResult kIdCat = iff_id("CAT ");
inline constexpr IffResult kIdProp = iff_id("PROP");

struct IffContext;
// The caller's four group handlers; each gets the context whose chunk_id and sub_type
// were just read.
struct IffClientProcs {
  IffResult (*on_list)(IffContext&);
  IffResult (*on_prop)(IffContext&);
  IffResult (*on_form)(IffContext&);
  IffResult (*on_cat)(IffContext&);
};

// One open group level. position - chunk_read is the file offset just after the current
// chunk's header, and a child's bound never passes its parent's. Word-aligned, as records
// in the data segment are, so that one may also come from the near heap.
#pragma pack(push, 2)
struct IffContext {
  uint16_t parent = 0;                  // near reference; 0 for the file context
  const IffClientProcs* procs = nullptr;
  int16_t file = 0;                     // DOS handle
  int32_t position = 0;                 // file offset of the next byte this level reads
  int32_t bound = 0;                    // where this level's data ends
  IffResult chunk_id = 0;               // or, after a failed header step, why it failed
  int32_t chunk_size = 0;               // read big-endian
  IffResult sub_type = 0;               // a group's type, such as "ILBM"; 0 otherwise
  int32_t chunk_read = 0;               // data bytes of the current chunk consumed
};
#pragma pack(pop)
static_assert(alignof(IffContext) == 2);

struct IffReaderState {
  IffContext file_context;
};

IffResult read_iff_file(int handle, const IffClientProcs* procs);
IffResult open_group(IffContext& parent, IffContext& group);
IffResult close_group(IffContext& context);
IffResult next_chunk(IffContext& context);
IffResult next_form_chunk(IffContext& context);
// The destination is in the data segment.
IffResult read_chunk_bytes(IffContext& context, void* destination, int32_t count);
IffResult skip_chunk_bytes(IffContext& context, int32_t count);
IffResult reject_group(IffContext& context);

// Big-endian fields of the fixed-layout chunks turned around in place.
void convert_bmhd(uint8_t* chunk);  // 20 bytes
void convert_crng(uint8_t* chunk);  // 8 bytes
void convert_grab(uint8_t* chunk);  // 4 bytes
void convert_dpps(uint8_t* chunk);  // 110 bytes

}  // namespace play
