/*
 * Encodes the difference between two frames as a stream of run, skip and dump operations, and
 * wraps such a stream or a whole frame in a record. encode_frame_delta finds the changed stretches
 * and calls the add_ methods, which split any length into pieces and pass them to the methods that
 * write a single operation. The operations carry no positions, so they must be added in screen
 * order and together account for every byte up to the last change.
 */
#include "tools/media/run_skip_dump.h"

#include <algorithm>

namespace media {

RunSkipDumpWriter& RunSkipDumpWriter::run(uint8_t count, uint8_t value) {
  ops_.insert(ops_.end(), {0x00, count, value});
  return *this;
}

// The count is itself the opcode, so it must stay within 1 to 127: 0 would begin a run and 80h or
// more would read as a skip.
RunSkipDumpWriter& RunSkipDumpWriter::dump(const uint8_t* bytes, uint8_t count) {
  ops_.push_back(count);
  ops_.insert(ops_.end(), bytes, bytes + count);
  return *this;
}

RunSkipDumpWriter& RunSkipDumpWriter::skip(uint8_t count) {
  ops_.push_back(uint8_t(0x80 | count));
  return *this;
}

RunSkipDumpWriter& RunSkipDumpWriter::long_skip(uint16_t count) {
  ops_.push_back(0x80);
  put_le16(ops_, count);
  return *this;
}

RunSkipDumpWriter& RunSkipDumpWriter::long_dump(const uint8_t* bytes, uint16_t count) {
  ops_.push_back(0x80);
  // A count up to 3FFFh leaves the top two bits at 10. One of 4000h would turn them into 11, the
  // mark of a long run.
  put_le16(ops_, 0x8000u + count);
  ops_.insert(ops_.end(), bytes, bytes + count);
  return *this;
}

RunSkipDumpWriter& RunSkipDumpWriter::long_run(uint16_t count, uint8_t value) {
  ops_.push_back(0x80);
  put_le16(ops_, 0xC000u + count);
  ops_.push_back(value);
  return *this;
}

RunSkipDumpWriter& RunSkipDumpWriter::end() { return long_skip(0); }

RunSkipDumpWriter& RunSkipDumpWriter::add_skip(size_t count) {
  while (count > 0) {
    if (count <= 0x7F) return skip(uint8_t(count));
    // 4000h is left out: one decoder reads that word as a skip of nothing.
    const size_t piece = std::min<size_t>(count, 0x7FFF) == 0x4000 ? 0x3FFF : std::min<size_t>(count, 0x7FFF);
    // A skip of 4000h goes out as 3FFFh here and a short skip of 1 on the next pass.
    long_skip(uint16_t(piece));
    count -= piece;
  }
  return *this;
}

RunSkipDumpWriter& RunSkipDumpWriter::add_dump(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const size_t piece = std::min<size_t>(count, 0x3FFF);
    if (piece <= 0x7F) {
      dump(bytes, uint8_t(piece));
    } else {
      long_dump(bytes, uint16_t(piece));
    }
    bytes += piece;
    count -= piece;
  }
  return *this;
}

RunSkipDumpWriter& RunSkipDumpWriter::add_run(size_t count, uint8_t value) {
  while (count > 0) {
    const size_t piece = std::min<size_t>(count, 0x3FFF);
    if (piece <= 0xFF) {
      run(uint8_t(piece), value);
    } else {
      long_run(uint16_t(piece), value);
    }
    count -= piece;
  }
  return *this;
}

Bytes encode_frame_delta(const uint8_t* previous, const uint8_t* next) {
  auto changed = [&](size_t i) { return previous == nullptr || previous[i] != next[i]; };
  // A gap of unchanged bytes shorter than this stays inside the dump or run around it.
  constexpr size_t kShortestSkip = 3;
  constexpr size_t kShortestRun = 4;
  RunSkipDumpWriter ops;
  size_t at = 0, written = 0;  // written: the position the operations have reached
  while (at < kFrameBytes) {
    if (!changed(at)) {
      ++at;
      continue;
    }
    // A stretch of changes, ending before the next gap worth a skip.
    size_t end = at;
    // `end` is one past the last change and `gap` counts the unchanged bytes after it. With
    // changes at 10, 11 and 14, the gap of two is swallowed and end becomes 15.
    for (size_t gap = 0; end + gap < kFrameBytes;) {
      if (changed(end + gap)) {
        end += gap + 1;
        gap = 0;
      } else if (++gap >= kShortestSkip) {
        break;
      }
    }
    ops.add_skip(at - written);
    size_t dump_from = at;
    for (size_t i = at; i < end;) {
      size_t run = 1;
      while (i + run < end && next[i + run] == next[i]) ++run;
      if (run >= kShortestRun) {
        // The bytes waiting since the last run must go out before this one; with none waiting,
        // add_dump writes nothing.
        ops.add_dump(next + dump_from, i - dump_from);
        ops.add_run(run, next[i]);
        dump_from = i + run;
      }
      i += run;
    }
    ops.add_dump(next + dump_from, end - dump_from);
    written = at = end;
  }
  ops.end();
  return ops.bytes();
}

namespace {

// 42h, no extra block, the body type word.
Bytes record_head(uint8_t body_type, size_t body_bytes) {
  Bytes record;
  record.reserve(4 + body_bytes);
  record.push_back(0x42);
  record.push_back(0x00);
  put_le16(record, body_type);
  return record;
}

}  // namespace

Bytes delta_record(const Bytes& operations) {
  Bytes record = record_head(1, operations.size());
  record.insert(record.end(), operations.begin(), operations.end());
  return record;
}

Bytes raw_record(const uint8_t* frame) {
  Bytes record = record_head(0, kFrameBytes);
  record.insert(record.end(), frame, frame + kFrameBytes);
  return record;
}

}  // namespace media
