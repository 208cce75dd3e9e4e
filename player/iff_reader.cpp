/*
 * Steps through nested chunks by keeping a running file position and a count of bytes consumed in
 * each level's context. read_iff_file sets up the shared file context, reads the first header and
 * passes that group to the matching handler. A handler descends with open_group, steps with
 * next_chunk or next_form_chunk and takes data with read_chunk_bytes. All levels share one file
 * handle, so a group must be closed before its parent is stepped again.
 */
#include "player/iff_reader.h"

#include <cstddef>

#include "player/dos_services.h"
#include "player/player_data.h"
#include "player/read_buffer.h"

namespace play {

namespace {

constexpr uint16_t kPrefillBytes = 2048;
constexpr int32_t kChunkHeaderBytes = 8;

static_assert(offsetof(IffContext, chunk_size) == offsetof(IffContext, chunk_id) + 4,
              "a chunk header is read into chunk_id and chunk_size in one go");

// Works on unsigned bits so that the right shifts bring in no sign bits: stored bytes 00 00 00 64
// load as 0x64000000 and come out as 0x64, or 100.
int32_t from_big_endian(int32_t value) {
  const uint32_t v = uint32_t(value);
  return int32_t((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24));
}

bool is_group(IffResult id) { return id == kIdForm || id == kIdList || id == kIdProp || id == kIdCat; }

IffResult fail(IffContext& context, IffResult why) {
  context.chunk_id = why;
  return why;
}

void swap16_at(uint8_t* chunk, int offset) {
  const uint8_t first = chunk[offset];
  chunk[offset] = chunk[offset + 1];
  chunk[offset + 1] = first;
}

// Swaps within each half, then swaps the halves: 11 22 33 44 becomes 22 11 44 33, then 44 33 22
// 11.
void swap32_at(uint8_t* chunk, int offset) {
  swap16_at(chunk, offset);
  swap16_at(chunk, offset + 2);
  for (int i = 0; i < 2; ++i) {
    const uint8_t b = chunk[offset + i];
    chunk[offset + i] = chunk[offset + 2 + i];
    chunk[offset + 2 + i] = b;
  }
}

}  // namespace

// Leaves chunk_read alone; next_chunk clears that count right after its skip.
IffResult skip_chunk_bytes(IffContext& context, int32_t count) {
  if (count <= 0) return kIffOk;
  if (buffered_seek(context.file, count, kSeekCurrent) < 0) return kIffMangledFile;
  context.position += count;
  return kIffOk;
}

IffResult read_chunk_bytes(IffContext& context, void* destination, int32_t count) {
  if (count < 0) return kIffInternalError;
  // Checked before the file is touched, so a short chunk leaves both position and chunk_read as
  // they were.
  if (context.chunk_size - context.chunk_read < count) return kIffShortChunk;
  if (count == 0) return kIffOk;
  if (count > 0xFFFF) return kIffInternalError;  // no near buffer holds it
  const int got = buffered_read(context.file, destination, uint16_t(count));
  if (got < 0) return kIffIoFailure;
  if (got != count) return kIffMangledFile;
  context.position += count;
  context.chunk_read += count;
  return kIffOk;
}

// The skip covers what is unread plus the pad byte of an odd chunk: size 5 with 2 read skips 5 + 1
// - 2 = 4.
IffResult next_chunk(IffContext& context) {
  const IffResult skipped =
      skip_chunk_bytes(context, context.chunk_size + (context.chunk_size & 1) - context.chunk_read);
  if (skipped < 0) return skipped;
  // Set ahead so that the return for a truncated header below already leaves the reason in
  // chunk_id.
  context.chunk_id = kIffMangledFile;
  context.sub_type = 0;
  context.chunk_read = 0;

  int32_t left = context.bound - context.position;
  if (left == 0) {
    // With size and count both zero, another call skips nothing and reports the end again.
    context.chunk_size = 0;
    return fail(context, kIffEndOfGroup);
  }
  if (left < kChunkHeaderBytes) {
    // The pad of an odd last chunk can carry position one past bound, making left -1; the size is
    // then held at 0.
    context.chunk_size = left < 0 ? 0 : left;
    return kIffMangledFile;
  }

  uint8_t* header = reinterpret_cast<uint8_t*>(&context) + offsetof(IffContext, chunk_id);
  const int got = buffered_read(context.file, header, kChunkHeaderBytes);
  if (got < 0) return fail(context, kIffIoFailure);
  if (got != kChunkHeaderBytes) return fail(context, kIffMangledFile);
  context.chunk_size = from_big_endian(context.chunk_size);
  if (context.parent == 0 && context.chunk_id != kIdList && context.chunk_id != kIdForm && context.chunk_id != kIdCat)
    return fail(context, kIffNotIffFile);
  context.position += kChunkHeaderBytes;
  left -= kChunkHeaderBytes;
  // A printable id is positive; four zero bytes or a fourth byte of 80h or above is not.
  if (context.chunk_id <= 0) return fail(context, kIffMangledFile);
  // A size with its top bit set reads as negative. Either way the size is cut to what remains, so
  // a later skip stays inside this level.
  if (context.chunk_size < 0 || context.chunk_size > left) {
    context.chunk_size = left;
    return fail(context, kIffMangledFile);
  }
  if (is_group(context.chunk_id)) {
    uint8_t* sub_type = reinterpret_cast<uint8_t*>(&context) + offsetof(IffContext, sub_type);
    // Counts the type as chunk data, so chunk_read is 4 on return, and a group smaller than that
    // fails as a short chunk.
    const IffResult read = read_chunk_bytes(context, sub_type, 4);
    if (read < 0) return fail(context, read);
  }
  return context.chunk_id;
}

IffResult next_form_chunk(IffContext& context) {
  const IffResult id = next_chunk(context);
  return id == kIdProp ? fail(context, kIffMangledFile) : id;
}

IffResult open_group(IffContext& parent, IffContext& group) {
  group.parent = near_ref(&parent, sizeof parent);
  group.procs = parent.procs;
  group.file = parent.file;
  group.position = parent.position;
  // Equals the end of the chunk's data: a group of size 100 at offset 0 has position 12 and
  // chunk_read 4, giving 12 + 100 - 4 = 108.
  group.bound = parent.position + parent.chunk_size - parent.chunk_read;
  group.chunk_id = 0;
  group.chunk_size = 0;
  group.sub_type = 0;
  group.chunk_read = 0;
  return group.bound > parent.bound || (group.bound & 1) ? kIffMangledFile : kIffOk;
}

IffResult close_group(IffContext& context) {
  if (IffContext* parent = near_record<IffContext>(context.parent)) {
    // Charges the child's progress to the parent's chunk. If that group stops at 60, chunk_read
    // becomes 4 + 48 = 52, and next_chunk skips the other 48 to reach 108.
    parent->chunk_read += context.position - parent->position;
    parent->position = context.position;
  }
  return kIffOk;
}

IffResult reject_group(IffContext&) { return kIffBadForm; }

IffResult read_iff_file(int handle, const IffClientProcs* procs) {
  IffContext& file = player_data().iff.file_context;
  // Clears what an earlier file left; the zero parent is also how next_chunk recognises the file
  // level.
  file = IffContext{};
  file.procs = procs;
  file.file = int16_t(handle);
  if (handle <= 0) return kIffNoSuchFile;
  const int32_t length = buffered_seek(handle, 0, kSeekEnd);
  if (length < 0 || buffered_seek(handle, 0, kSeekStart) < 0) return kIffIoFailure;
  if (length < kChunkHeaderBytes) return kIffNotIffFile;
  file.bound = length;

  // A failed first read is the I/O failure: an answered critical error has moved the file
  // on, and the header read after it would find no group.
  if (prefill_read_buffer(handle, kPrefillBytes) < 0) return kIffIoFailure;
  IffResult result = next_chunk(file);
  if (result == kIdForm)
    result = procs->on_form(file);
  else if (result == kIdList)
    result = procs->on_list(file);
  else if (result == kIdCat)
    result = procs->on_cat(file);
  close_group(file);
  // A handler's positive result, such as a chunk id, is not passed on, so the caller sees only
  // zero or an error.
  return result > 0 ? kIffNotIffFile : result;
}

// Offsets 8 to 11, 14 and 15 are left as stored. As with the other converters, a second call would
// undo the first, and the length is the caller's to check.
void convert_bmhd(uint8_t* chunk) {
  for (int offset : {0, 2, 4, 6, 12, 16, 18}) swap16_at(chunk, offset);
}

void convert_crng(uint8_t* chunk) {
  for (int offset : {0, 2, 4}) swap16_at(chunk, offset);
}

void convert_grab(uint8_t* chunk) {
  for (int offset : {0, 2}) swap16_at(chunk, offset);
}

void convert_dpps(uint8_t* chunk) {
  for (int offset : {0, 18, 20, 22, 24}) swap16_at(chunk, offset);
  for (int offset : {2, 6, 10, 14}) swap32_at(chunk, offset);
  // Covers 21 four-byte fields, the last at 106 to 109, which ends the 110 bytes.
  for (int offset = 26; offset <= 106; offset += 4) swap32_at(chunk, offset);
}

}  // namespace play
