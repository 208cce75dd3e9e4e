/*
 * Buffers reading and writing on DOS handles, in the manner of C's stdio. A call first turns the
 * caller's Stream pointer into a checked entry of the stream table in the data segment, then makes
 * sure the entry has a buffer, then switches that one buffer to reading or writing. A reading
 * buffer holds bytes DOS has already passed, so its file pointer stands at buffer_position + end;
 * a writing buffer holds bytes DOS has yet to get. Turning from one to the other therefore flushes
 * or seeks. Failures set the stream's error flag or record a DOS error code, often both.
 */
#include "platform/runtime/crt/streams.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/heap.h"
#include "platform/runtime/crt/image.h"
#include "platform/runtime/crt/runtime_data.h"
#include "platform/runtime/crt/stream_io.h"

namespace crt {

namespace {

using namespace detail;

constexpr uint16_t kErrAccessDenied = 5;
constexpr uint16_t kErrTooManyOpenFiles = 4;
constexpr uint8_t kCtrlZ = 0x1A;
// Bit 7 of the device word that DOS 4400h returns in DX: set for a character device, clear for a
// file.
constexpr uint16_t kIoctlDevice = 0x0080;
constexpr uint32_t kFirstFreeStream = 3;  // 0-2 are the standard streams

// The mode belongs to the DOS handle, not to the stream, so it is looked up in the handle table.
bool text_mode(const State& s, const Stream& st) { return s.handles[st.handle] & kHandleText; }

// The position of the next character: where the caller stands in the file.
uint32_t logical_position(const Stream& st) {
  if (st.flags & kStreamPutBack) return st.put_back_at;
  // With buffer_position 1000, a reader that has taken 10 of 200 buffered bytes stands at 1010; a
  // writer with 10 bytes waiting stands there too.
  return st.buffer_position + (st.flags & kStreamWriting ? st.end : st.next);
}

// Where DOS's file pointer stands.
uint32_t dos_position(const Stream& st) { return st.buffer_position + st.end; }

// Sets up the buffer (and, for a standard stream, asks DOS whether it is a device) on the
// first use. Returns the buffer's bytes, or null (error 9) when its record is damaged.
uint8_t* buffer_of(State& s, Stream& st) {
  if (!(st.flags & kStreamChecked)) {
    // Set before the work, so that set-up runs once even when it ends with the one-byte buffer.
    st.flags |= kStreamChecked;
    if (st.flags & kStreamStandard) {
      pc::Regs r;
      r.ax = 0x4400;
      r.bx = st.handle;
      if (dos(s, r) == 0 && (r.dx & kIoctlDevice)) s.handles[st.handle] |= kHandleDevice;
    }
    // Output to a device leaves at the end of each call, so that a prompt without a newline shows
    // up at once.
    if (s.handles[st.handle] & kHandleDevice) st.flags |= kStreamThrough;
    uint16_t offset = 0;
    void* block = malloc(kStreamBufferBytes);
    if (block && near_offset(block, kStreamBufferBytes, offset)) {
      st.buffer = offset;
      st.buffer_size = kStreamBufferBytes;
      st.flags |= kStreamHeapBuffer;
    } else {
      // Without heap room the entry's own byte serves as the buffer. It lies in the data segment
      // as well, so DOS can be given its offset.
      near_offset(&st.single, 1, st.buffer);
      st.buffer_size = 1;
    }
  }
  uint8_t* buffer = st.buffer_size ? near_bytes(st.buffer, st.buffer_size) : nullptr;
  // Tested on every call, because the program can overwrite the record and both indexes are used
  // on the buffer unchecked afterwards.
  if (!buffer || st.next > st.buffer_size || st.end > st.buffer_size) {
    st.flags |= kStreamError;
    record_error(s, kErrInvalidBlock);
    return nullptr;
  }
  return buffer;
}

// Sends the waiting bytes to DOS (at the end of the file for an append stream).
bool flush_writes(State& s, Stream& st) {
  // While reading, `end` counts bytes that came from the file. The flag test keeps those from
  // being written back.
  if (!(st.flags & kStreamWriting) || st.end == 0) return true;
  if (st.end > st.buffer_size || !near_bytes(st.buffer, st.end)) {  // a damaged record
    st.flags |= kStreamError;
    st.end = 0;
    record_error(s, kErrInvalidBlock);
    return false;
  }
  // The end is looked up at each flush, since the file may have grown through another handle or
  // the program may have moved this one.
  if (st.flags & kStreamAppend) {
    uint32_t end = 0;
    if (dos_seek(s, st.handle, kSeekEnd, 0, end)) {
      st.flags |= kStreamError;
      st.end = 0;
      return false;
    }
    st.buffer_position = end;
  }
  uint16_t done = 0;
  uint16_t error = dos_write(s, st.handle, st.buffer, st.end, done);
  st.buffer_position += done;
  // DOS reports a full disk as a success with a short count, so the count has to be compared as
  // well.
  bool whole = !error && done == st.end;
  // Bytes that could not be written are dropped; otherwise later calls would send them again.
  st.end = 0;
  if (!whole) st.flags |= kStreamError;
  return whole;
}

// The flush leaves buffer_position where DOS stands, and emptying the buffer makes the next read
// fill from there. The stream becomes a reading one even if the flush failed; the result reports
// that.
bool to_reading(State& s, Stream& st) {
  if (!(st.flags & kStreamWriting)) return true;
  bool ok = flush_writes(s, st);
  st.flags &= ~kStreamWriting;
  st.next = st.end = 0;
  return ok;
}

// Read-ahead leaves DOS beyond the caller's place: after 200 bytes are buffered from position 0
// and 10 are taken, DOS stands at 200 but the write belongs at 10, so DOS is moved back first. If
// that seek fails, the buffer and its indexes stay as they were.
bool to_writing(State& s, Stream& st) {
  if (st.flags & kStreamWriting) return true;
  const uint32_t at = logical_position(st);
  if (at != dos_position(st)) {
    uint32_t position = 0;
    if (dos_seek(s, st.handle, kSeekSet, at, position)) {
      st.flags |= kStreamError;
      return false;
    }
  }
  st.buffer_position = at;
  st.next = st.end = 0;
  st.flags = uint16_t((st.flags & ~(kStreamPutBack | kStreamLastRead | kStreamEof)) | kStreamWriting);
  return true;
}

// Reads the next buffer's worth at DOS's position: the byte count, 0 at the end of the
// file, -1 after an error (the error flag set).
int fill(State& s, Stream& st) {
  // Taken before the read, while buffer_position and end still describe the old buffer.
  const uint32_t at = dos_position(st);
  uint16_t done = 0;
  if (dos_read(s, st.handle, st.buffer, st.buffer_size, done)) {
    st.flags |= kStreamError;
    return -1;
  }
  st.buffer_position = at;
  st.next = 0;
  st.end = done;
  return done;
}

// The next byte as it stands in the file and its position; -1 at the end, -2 after an error.
int raw_byte(State& s, Stream& st, const uint8_t* buffer, uint32_t& at) {
  // Equal indexes mean the buffer is used up, or was never filled.
  if (st.next == st.end)
    if (int got = fill(s, st); got <= 0) return got == 0 ? -1 : -2;
  at = st.buffer_position + st.next;
  return buffer[st.next++];
}

}  // namespace

namespace detail {

// Accepts a pointer only if it falls exactly on an entry. Entries are 28 bytes, so 56 bytes past
// the first is entry 2, while 57 bytes past is refused. The entry must also be open and its DOS
// handle still marked open, so closing the handle underneath a stream makes its later calls fail.
Stream* checked_stream(State*& s, Stream* stream) {
  s = state();
  if (!s) return nullptr;
  uint16_t offset = 0;
  constexpr uint32_t first = offsetof(State, streams);
  if (stream && near_offset(stream, sizeof(Stream), offset) && offset >= first &&
      (offset - first) % sizeof(Stream) == 0 && (offset - first) / sizeof(Stream) < kStreamSlots) {
    Stream& st = s->streams[(offset - first) / sizeof(Stream)];
    if ((st.flags & kStreamOpen) && handle_open(*s, st.handle)) return &st;
  }
  record_error(*s, kErrInvalidHandle);
  return nullptr;
}

namespace {

// A stream open for `direction` (kStreamRead or kStreamWrite), with its buffer set up.
Stream* usable_stream(Stream* stream, uint16_t direction, State*& s, uint8_t*& buffer) {
  Stream* st = checked_stream(s, stream);
  if (!st) return nullptr;
  // Using a stream in a direction it was not opened for also sets its error flag, so ferror shows
  // it.
  if (!(st->flags & direction)) {
    st->flags |= kStreamError;
    record_error(*s, kErrAccessDenied);
    return nullptr;
  }
  buffer = buffer_of(*s, *st);
  return buffer ? st : nullptr;
}

}  // namespace

// The result has to be tested, not r.stream: that stays set when the flush of waiting output
// fails.
bool begin_reading(Stream* stream, Reader& r) {
  r.stream = usable_stream(stream, kStreamRead, r.state, r.buffer);
  return r.stream && to_reading(*r.state, *r.stream);
}

// A put-back character comes first, even before the end-of-file test. The end-of-file flag then
// holds: DOS is not asked again until a seek, a put-back or a switch to writing clears it.
int read_char(Reader& r) {
  State& s = *r.state;
  Stream& st = *r.stream;
  if (st.flags & kStreamPutBack) {
    st.flags = uint16_t((st.flags & ~kStreamPutBack) | kStreamLastRead);
    // The character gets its old position back, so putting it back once more gives the same ftell.
    st.last_read_at = st.put_back_at;
    return st.put_back;
  }
  if (st.flags & kStreamEof) return kEof;
  uint32_t at = 0;
  int c = raw_byte(s, st, r.buffer, at);
  if (c < 0) {
    if (c == -1) st.flags |= kStreamEof;
    return kEof;
  }
  if (text_mode(s, st)) {
    if (c == kCtrlZ) {
      --st.next;  // it stays unread: the text ends before it
      st.flags |= kStreamEof;
      return kEof;
    }
    // A CR may be the buffer's last byte with its LF still in the file, so the buffer is refilled
    // to look. The CR is already in `c` and its position in `at`, so overwriting the buffer loses
    // nothing. A CR without LF is returned as it is.
    if (c == '\r' && (st.next < st.end || fill(s, st) > 0) && r.buffer[st.next] == '\n') {
      ++st.next;
      c = '\n';
    }
  }
  // For a CR LF pair this is the CR's position: with CR at 5 and LF at 6 the stream stands at 7,
  // but putting the newline back must lead to 5.
  st.last_read_at = at;
  st.flags |= kStreamLastRead;
  return c;
}

bool begin_writing(Stream* stream, Writer& w) {
  w.stream = usable_stream(stream, kStreamWrite, w.state, w.buffer);
  w.text = w.stream && text_mode(*w.state, *w.stream);
  return w.stream && to_writing(*w.state, *w.stream);
}

// A full buffer is flushed only when another byte arrives, so a full one may be left waiting. With
// the one-byte buffer, each byte sends out the one before it.
bool put_byte(Writer& w, uint8_t c) {
  Stream& st = *w.stream;
  if (st.end == st.buffer_size && !flush_writes(*w.state, st)) return false;
  w.buffer[st.end++] = c;
  return true;
}

bool put_char(Writer& w, uint8_t c) {
  if (c == '\n' && w.text && !put_byte(w, '\r')) return false;
  return put_byte(w, c);
}

bool end_writing(Writer& w) {
  if (w.stream->flags & kStreamThrough) return flush_writes(*w.state, *w.stream);
  return true;
}

// Has to run while the DOS handles are still open, since flushing writes through them; exit calls
// it before closing the handles. The standard streams are flushed but not closed here.
void close_streams() {
  State* s = state();
  if (!s) return;
  fflush(nullptr);
  for (uint32_t i = 0; i < kStreamSlots; ++i)
    if ((s->streams[i].flags & kStreamOpen) && !(s->streams[i].flags & kStreamStandard)) fclose(&s->streams[i]);
}

}  // namespace detail

Stream* standard_input() {
  State* s = state();
  return s ? &s->streams[0] : nullptr;
}

Stream* standard_output() {
  State* s = state();
  return s ? &s->streams[1] : nullptr;
}

Stream* standard_error() {
  State* s = state();
  return s ? &s->streams[2] : nullptr;
}

Stream* fopen(const char* name, const char* mode) {
  State* s = state();
  if (!s) return nullptr;
  const char kind = mode ? mode[0] : 0;
  bool plus = false, binary = false, bad = kind != 'r' && kind != 'w' && kind != 'a';
  // An empty mode must not be stepped over, as that would read past its NUL. The letters after the
  // first may come in either order, so "r+b" and "rb+" mean the same; "t" is accepted and merely
  // leaves the binary flag unset.
  for (const char* m = mode && *mode ? mode + 1 : ""; *m && !bad; ++m) {
    if (*m == '+') plus = true;
    else if (*m == 'b') binary = true;
    else if (*m != 't') bad = true;
  }
  if (bad) {
    record_error(*s, kErrInvalidAccess);
    return nullptr;
  }
  Stream* st = nullptr;
  // The entry is found before the file is opened, so a full table neither creates nor truncates a
  // file.
  for (uint32_t i = kFirstFreeStream; i < kStreamSlots && !st; ++i)
    if (s->streams[i].flags == 0) st = &s->streams[i];
  if (!st) {
    record_error(*s, kErrTooManyOpenFiles);
    return nullptr;
  }
  int flags = plus ? kAccessReadWrite : kind == 'r' ? kAccessRead : kAccessWrite;
  if (kind == 'w') flags |= kOpenCreate | kOpenTruncate;
  if (kind == 'a') flags |= kOpenCreate;
  if (binary) flags |= kOpenBinary;
  int handle = open(name, flags);
  if (handle < 0) return nullptr;
  *st = Stream{};
  st->handle = uint8_t(handle);
  st->flags = uint16_t(kStreamOpen | (kind == 'r' || plus ? kStreamRead : 0) | (kind != 'r' || plus ? kStreamWrite : 0) |
                       (kind == 'a' ? kStreamAppend : 0));
  if (kind == 'a') {
    uint32_t end = 0;
    // Makes ftell give the file's end before the first write. A failure here is tolerated, because
    // each flush seeks to the end itself.
    if (dos_seek(*s, st->handle, kSeekEnd, 0, end) == 0) st->buffer_position = end;
  }
  return st;
}

int fclose(Stream* stream) {
  State* s = nullptr;
  Stream* st = checked_stream(s, stream);
  if (!st) return kEof;
  // A failed flush does not stop the close: the buffer, the entry and the handle are still given
  // up, and only the result tells.
  bool ok = flush_writes(*s, *st);
  if (st->flags & kStreamHeapBuffer) free(near_bytes(st->buffer, 1));
  // Copied out first, because clearing the entry wipes the handle number.
  int handle = st->handle;
  *st = Stream{};
  if (close(handle) != 0) ok = false;
  return ok ? 0 : kEof;
}

// A null stream means every open stream, and one failure does not keep the others from being
// flushed. On a reading stream this does nothing and succeeds.
int fflush(Stream* stream) {
  State* s = nullptr;
  if (!stream) {
    s = state();
    if (!s) return kEof;
    bool ok = true;
    for (Stream& st : s->streams)
      if ((st.flags & kStreamOpen) && !flush_writes(*s, st)) ok = false;
    return ok ? 0 : kEof;
  }
  Stream* st = checked_stream(s, stream);
  return st && flush_writes(*s, *st) ? 0 : kEof;
}

namespace {

// The checks of fread and fwrite: the stream, then size x count bytes of the data segment.
bool block_in_data_segment(State& s, const void* buffer, size_t size, size_t count, uint32_t& total) {
  // Dividing avoids an overflow in the product: size 2 with count 0x8000 is refused because 0xFFFF
  // / 2 is 0x7FFF. The total then fits the 16-bit count of a DOS call.
  if (size != 0 && count > 0xFFFF / size) {
    record_error(s, kErrInvalidBlock);
    return false;
  }
  total = uint32_t(size * count);
  uint16_t offset = 0;
  if (total != 0 && (!buffer || !near_offset(buffer, total, offset))) {
    record_error(s, kErrInvalidBlock);
    return false;
  }
  return true;
}

}  // namespace

size_t fread(void* buffer, size_t size, size_t count, Stream* stream) {
  Reader r;
  State* s = state();
  uint32_t total = 0;
  // A total of zero returns here, which also keeps a size of 0 away from the divisions by size
  // below.
  if (!s || !checked_stream(s, stream) || !block_in_data_segment(*s, buffer, size, count, total) || total == 0 ||
      !begin_reading(stream, r))
    return 0;
  Stream& st = *r.stream;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t n = 0;
  if (text_mode(*s, st)) {
    for (int c; n < total && (c = read_char(r)) != kEof;) out[n++] = uint8_t(c);
    return n / size;
  }
  // The block copies below know nothing of a put-back character, so it is delivered first.
  if (st.flags & kStreamPutBack) out[n++] = uint8_t(read_char(r));
  while (n < total) {
    if (st.next < st.end) {
      uint32_t k = std::min<uint32_t>(st.end - st.next, total - n);
      std::memcpy(out + n, r.buffer + st.next, k);
      st.next = uint16_t(st.next + k);
      n += k;
      st.last_read_at = st.buffer_position + st.next - 1;
      st.flags |= kStreamLastRead;
      continue;
    }
    if (st.flags & kStreamEof) break;
    // A remainder smaller than the buffer goes through the buffer, so the bytes read beyond it
    // serve the next call.
    if (total - n < st.buffer_size) {
      const int got = fill(*s, st);
      if (got == 0) st.flags |= kStreamEof;
      if (got <= 0) break;
      continue;
    }
    // A large read goes straight into the caller's buffer.
    uint16_t offset = 0, done = 0;
    // Needs no test: the whole block was found to lie in the data segment above.
    near_offset(out + n, total - n, offset);
    const uint32_t at = dos_position(st);
    if (dos_read(*s, st.handle, offset, uint16_t(total - n), done)) {
      st.flags |= kStreamError;
      break;
    }
    st.buffer_position = at + done;
    st.next = st.end = 0;
    // Only a count of 0 is the end of the file. After a short read the loop asks DOS for the rest.
    if (done == 0) {
      st.flags |= kStreamEof;
      break;
    }
    n += done;
    st.last_read_at = at + done - 1;
    st.flags |= kStreamLastRead;
  }
  // Only whole items count: 10 bytes read with size 4 give 2, though all 10 are in the caller's
  // buffer.
  return n / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, Stream* stream) {
  Writer w;
  State* s = state();
  uint32_t total = 0;
  if (!s || !checked_stream(s, stream) || !block_in_data_segment(*s, buffer, size, count, total) || total == 0 ||
      !begin_writing(stream, w))
    return 0;
  Stream& st = *w.stream;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  uint32_t n = 0;
  if (w.text) {
    while (n < total && put_char(w, in[n])) ++n;
  } else {
    bool failed = false;
    while (n < total && !failed) {
      // Going direct is allowed only with nothing waiting, or the bytes would overtake earlier
      // ones. Append streams stay with the buffer, because flush_writes does their seek to the
      // end.
      if (st.end == 0 && total - n >= st.buffer_size && !(st.flags & kStreamAppend)) {
        // A large write goes straight from the caller's buffer.
        uint16_t offset = 0, done = 0;
        near_offset(in + n, total - n, offset);
        const uint32_t asked = total - n;
        uint16_t error = dos_write(*s, st.handle, offset, uint16_t(asked), done);
        st.buffer_position += done;
        n += done;
        if (error || done < asked) st.flags |= kStreamError;
        // The single call asked for all that was left, so the loop ends whether or not it
        // succeeded.
        break;
      }
      uint32_t k = std::min<uint32_t>(st.buffer_size - st.end, total - n);
      std::memcpy(w.buffer + st.end, in + n, k);
      st.end = uint16_t(st.end + k);
      n += k;
      failed = st.end == st.buffer_size && !flush_writes(*s, st);
    }
  }
  end_writing(w);
  return n / size;
}

int fgetc(Stream* stream) {
  Reader r;
  return begin_reading(stream, r) ? read_char(r) : kEof;
}

// Holds one character: a second put-back fails until the first is read or dropped. The file is not
// changed.
int ungetc(int c, Stream* stream) {
  Reader r;
  if (c == kEof || !begin_reading(stream, r) || (r.stream->flags & kStreamPutBack)) return kEof;
  Stream& st = *r.stream;
  const uint32_t at = logical_position(st);
  // The position of the last character read is used when known, because a newline may have taken
  // two bytes. Otherwise it is one byte back, 10 becoming 9, and position 0 stays 0.
  st.put_back_at = st.flags & kStreamLastRead ? st.last_read_at : (at ? at - 1 : 0);
  st.put_back = uint8_t(c);
  st.flags = uint16_t((st.flags | kStreamPutBack) & ~(kStreamEof | kStreamLastRead));
  return uint8_t(c);
}

char* fgets(char* buffer, int size, Stream* stream) {
  Reader r;
  State* s = state();
  uint16_t offset = 0;
  if (!s || !checked_stream(s, stream)) return nullptr;
  // All `size` bytes must lie in the data segment, even if the line turns out shorter.
  if (size <= 0 || size > 0xFFFF || !buffer || !near_offset(buffer, uint32_t(size), offset)) {
    record_error(*s, kErrInvalidBlock);
    return nullptr;
  }
  if (!begin_reading(stream, r)) return nullptr;
  // Remembered so that an error flag left by an earlier call does not fail this one.
  const bool had_error = r.stream->flags & kStreamError;
  int n = 0, c = 0;
  while (n < size - 1 && (c = read_char(r)) != kEof) {
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  buffer[n] = 0;
  const bool failed = !had_error && (r.stream->flags & kStreamError);
  // A size of 1 leaves room only for the NUL, so it reads nothing and gives an empty string
  // instead of null.
  if ((n == 0 && size > 1) || failed) return nullptr;
  return buffer;
}

int fputc(int c, Stream* stream) {
  Writer w;
  if (!begin_writing(stream, w)) return kEof;
  bool ok = put_char(w, uint8_t(c));
  // end_writing stands first so that it runs even after a failed put. The result is the byte as
  // unsigned: -1 comes back as 255.
  return end_writing(w) && ok ? uint8_t(c) : kEof;
}

// The text may lie outside the data segment, since DOS only ever gets it by way of the stream's
// buffer.
int fputs(const char* text, Stream* stream) {
  Writer w;
  if (!text || !begin_writing(stream, w)) return kEof;
  bool ok = true;
  for (const char* p = text; *p && ok; ++p) ok = put_char(w, uint8_t(*p));
  return end_writing(w) && ok ? 0 : kEof;
}

int fseek(Stream* stream, long offset, int origin) {
  State* s = nullptr;
  Stream* st = checked_stream(s, stream);
  if (!st) return -1;
  if (origin < kSeekSet || origin > kSeekEnd) {
    record_error(*s, kErrInvalidFunction);
    return -1;
  }
  // Waiting bytes belong at the old position, so they go out before DOS's file pointer moves.
  if (!flush_writes(*s, *st)) return -1;
  // 64 bits keep a target below zero or above 4 GB recognisable, where 32 bits would wrap round.
  int64_t target = offset;
  bool moved = false;  // DOS's file pointer has left the place the buffer stands for
  if (origin == kSeekCur) target += logical_position(*st);
  if (origin == kSeekEnd) {
    uint32_t end = 0;
    if (dos_seek(*s, st->handle, kSeekEnd, 0, end)) return -1;
    target += end;
    moved = true;
  }
  uint32_t position = 0;
  const bool reachable = target >= 0 && target <= 0xFFFFFFFF;
  if (reachable && dos_seek(*s, st->handle, kSeekSet, uint32_t(target), position) == 0) {
    st->buffer_position = uint32_t(target);
    st->next = st->end = 0;
    st->flags &= ~(kStreamEof | kStreamPutBack | kStreamLastRead | kStreamWriting);
    return 0;
  }
  // The position stays where it was.
  const uint16_t error = reachable ? s->doserrno : kErrSeek;
  if (moved) dos_seek(*s, st->handle, kSeekSet, dos_position(*st), position);
  record_error(*s, error);
  return -1;
}

long ftell(Stream* stream) {
  State* s = nullptr;
  Stream* st = checked_stream(s, stream);
  // Counts bytes as they stand in the file, waiting output included, so a newline written in text
  // mode adds 2.
  return st ? long(logical_position(*st)) : -1;
}

int feof(Stream* stream) {
  State* s = nullptr;
  Stream* st = checked_stream(s, stream);
  return st && (st->flags & kStreamEof) ? 1 : 0;
}

int ferror(Stream* stream) {
  State* s = nullptr;
  Stream* st = checked_stream(s, stream);
  // A stream that fails the check counts as being in error, whereas feof answers 0 for it.
  return !st || (st->flags & kStreamError) ? 1 : 0;
}

int fileno(Stream* stream) {
  State* s = nullptr;
  Stream* st = checked_stream(s, stream);
  return st ? st->handle : -1;
}

}  // namespace crt
