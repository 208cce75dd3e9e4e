/*
 * Parses finished picture and animation files back into fields, planes, colour indices and frames,
 * stopping with a message at the first rule found broken. The marker code of PicBlocks and
 * compressed clips goes through one decoder, and block decoding serves both PIC and packed BSAVE
 * files. Reading an ANM file only gathers its records; they are then applied in order to one
 * 64000-byte frame, since a delta changes just part of what the frame held. Outputs may be partly
 * filled when a reader returns false, so use them only after true.
 */
#include "tools/media/format_checks.h"

#include <cstring>

namespace media::checks {

namespace {

// Low byte first, without a bounds check: callers compare the size beforehand.
int word(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
// The casts keep a top byte of 80h or more from being shifted into the sign of an int.
uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

bool fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// The marker code: literal bytes, or marker, count (0: a 16-bit count follows), value.
// Decodes from `at` up to `end` (exclusive) or until `want` bytes are out, whichever the
// caller asks; reports a read past `end`.
struct MarkerDecoder {
  const Bytes& in;
  size_t at, end;
  uint8_t marker;
  // Reads one literal or one run and moves past it; false means the code was cut off. The marker
  // byte as data has to come as a run, since a bare marker opens one. A 16-bit count of 0 gives an
  // empty run, so callers must cope with a count of 0.
  bool next(uint8_t& value, size_t& count) {
    if (at >= end) return false;
    const uint8_t b = in[at++];
    if (b != marker) {
      value = b, count = 1;
      return true;
    }
    if (at >= end) return false;
    count = in[at++];
    // With marker, 0, 2Ch, 01h the count is 012Ch = 300.
    if (count == 0) {
      if (at + 2 > end) return false;
      count = size_t(word(in, at));
      at += 2;
    }
    if (at >= end) return false;
    value = in[at++];
    return true;
  }
};

// Row r starts at (r mod banks) × spacing + (r ÷ banks) × row_bytes; low and high are the
// inclusive limits of the class's data size.
struct BsaveRow {
  char letter;
  int width, height, bits, banks, spacing, row_bytes;
  size_t low, high;
};
// The size classes in the order they are tried.
constexpr BsaveRow kBsaveRows[] = {
    {'A', 320, 200, 2, 2, 0x2000, 80, 16192, 16512}, {'E', 640, 350, 1, 1, 0, 80, 28000, 28160},
    {'O', 640, 480, 1, 1, 0, 80, 38400, 40960},      {'B', 320, 200, 4, 4, 0x2000, 160, 32576, 32768},
    {'H', 720, 348, 1, 4, 0x2000, 90, 32406, 32768}, {'L', 320, 200, 8, 1, 0, 320, 64000, ~size_t(0)},
};

}  // namespace

// Expects plane_count full planes and a bit count of 1, 2, 4 or 8, so that no pixel straddles two
// bytes.
Pixels from_planes(const Bytes& planes, int width, int height, int bits, int plane_count) {
  Pixels p;
  p.width = width;
  p.height = height;
  p.indices.assign(size_t(width) * size_t(height), 0);
  const size_t line = (size_t(bits) * size_t(width) + 7) / 8, plane = line * size_t(height);
  for (int k = 0; k < plane_count; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t bit = size_t(x) * size_t(bits);
        // Row y of the result is line height - 1 - y of the plane, which turns the bottom-first
        // order round.
        const uint8_t byte = planes[size_t(k) * plane + size_t(height - 1 - y) * line + bit / 8];
        // The leftmost pixel sits in the top bits: with 2 bits, x = 5 starts at bit 10, so byte 1
        // is shifted right by 8 - 2 - 2 = 4.
        const int value = byte >> (8 - bits - int(bit % 8)) & ((1 << bits) - 1);
        p.indices[size_t(y) * size_t(width) + size_t(x)] |= uint8_t(value << (k * bits));
      }
  return p;
}

// Appends the decoded bytes to out. The packed size counts the 5 header bytes too: packed word,
// unpacked word, marker. On failure at stays put, but out may have grown.
bool decode_pic_block(const Bytes& file, size_t& at, Bytes& out, std::string& error) {
  if (at + 5 > file.size()) return fail(error, "block header past the end");
  const size_t packed = size_t(word(file, at)), unpacked = size_t(word(file, at + 2));
  if (packed < 5 || at + packed > file.size()) return fail(error, "block size past the end");
  MarkerDecoder d{file, at + 5, at + packed, file[at + 4]};
  const size_t start = out.size();
  uint8_t value = 0;
  size_t count = 0;
  while (d.at < d.end) {
    if (!d.next(value, count)) return fail(error, "a run is cut off by the block's end");
    out.insert(out.end(), count, value);
  }
  if (out.size() - start != unpacked)
    return fail(error, "block decodes to " + std::to_string(out.size() - start) + " bytes, not its unpacked size");
  at += packed;
  return true;
}

bool read_pic(const Bytes& file, PicFile& pic, std::string& error) {
  // The fixed part is 17 bytes, followed by the palette and the block count word; hence at least
  // 19 bytes.
  if (file.size() < 19 || word(file, 0) != 0x1234 || file[11] != 0xFF) return fail(error, "not a PIC header");
  pic.width = word(file, 2), pic.height = word(file, 4), pic.x = word(file, 6), pic.y = word(file, 8);
  pic.planes = (file[10] >> 4) + 1, pic.bits = file[10] & 15;
  pic.mode_letter = file[12];
  pic.palette_type = word(file, 13);
  const size_t length = size_t(word(file, 15));
  if (pic.bits * pic.planes < 1 || pic.bits * pic.planes > 8) return fail(error, "depth outside 1-8");
  if (17 + length + 2 > file.size()) return fail(error, "palette past the end");
  pic.palette.assign(file.begin() + 17, file.begin() + std::ptrdiff_t(17 + length));
  pic.block_count = word(file, 17 + length);
  size_t at = 19 + length;
  const size_t plane = (size_t(pic.bits) * size_t(pic.width) + 7) / 8 * size_t(pic.height);
  pic.data.clear();
  pic.block_unpacked.clear();
  if (pic.block_count == 0) {
    if (file.size() - at != plane * size_t(pic.planes)) return fail(error, "raw planes do not fill the file");
    pic.data.assign(file.begin() + std::ptrdiff_t(at), file.end());
    return true;
  }
  for (int k = 0; k < pic.planes; ++k) {
    const size_t plane_start = pic.data.size();
    // Several blocks may make up one plane, but each plane starts with a fresh block. A block that
    // decodes to nothing still moves at by 5 bytes or more, so the loop comes to an end.
    while (pic.data.size() - plane_start < plane) {
      const size_t before = pic.data.size();
      if (!decode_pic_block(file, at, pic.data, error)) return false;
      pic.block_unpacked.push_back(int(pic.data.size() - before));
    }
    if (pic.data.size() - plane_start != plane) return fail(error, "a block crosses a plane's end");
  }
  if (int(pic.block_unpacked.size()) != pic.block_count) return fail(error, "block count differs from the blocks the planes need");
  if (at != file.size()) return fail(error, "bytes after the last block");
  return true;
}

bool read_clip(const Bytes& file, ClipFile& clip, std::string& error) {
  if (file.size() < 11) return fail(error, "shorter than a clip header");
  clip.size_word = word(file, 0), clip.width = word(file, 2), clip.height = word(file, 4);
  clip.x = word(file, 6), clip.y = word(file, 8);
  clip.compressed = file[10] == 0xFF;
  if (clip.compressed && file.size() < 13) return fail(error, "shorter than a compressed clip header");
  const uint8_t depth = clip.compressed ? file[11] : file[10];
  clip.planes = (depth >> 4) + 1, clip.bits = depth & 15;
  if (clip.size_word == 0 || clip.width == 0 || clip.height == 0) return fail(error, "size, width or height 0");
  if (clip.bits * clip.planes < 1 || clip.bits * clip.planes > 8) return fail(error, "depth outside 1-8");
  const size_t plane = (size_t(clip.bits) * size_t(clip.width) + 7) / 8 * size_t(clip.height);
  if (plane > 0xFFFF) return fail(error, "a plane of 64 KB or more");
  const size_t total = plane * size_t(clip.planes);
  clip.data.clear();
  if (!clip.compressed) {
    // A raw file of 70000 bytes must hold 70000 - 65536 = 4464 here.
    if (size_t(clip.size_word) != (file.size() & 0xFFFF)) return fail(error, "size word is not the file's size");
    if (file.size() - 11 != total) return fail(error, "raw planes do not fill the file");
    clip.data.assign(file.begin() + 11, file.end());
    return true;
  }
  // Compared without wrapping, so a compressed file of 64 KB or more fails.
  if (size_t(clip.size_word) != file.size()) return fail(error, "size word is not the file's size");
  MarkerDecoder d{file, 13, file.size(), file[12]};
  clip.run_crosses_plane = false;
  while (clip.data.size() < total) {
    uint8_t value = 0;
    size_t count = 0;
    if (!d.next(value, count)) return fail(error, "code ends before the planes are full");
    const size_t from = clip.data.size(), to = from + count;
    // to - 1 is the run's last byte. With planes of 8000 bytes, 20 bytes from 7990 end at 8009, in
    // plane 1 instead of 0. Asking for count > 1 also keeps an empty run at position 0 from
    // wrapping to - 1.
    if (count > 1 && from / plane != (to - 1) / plane) clip.run_crosses_plane = true;
    clip.data.insert(clip.data.end(), count, value);
  }
  if (clip.data.size() != total || d.at != file.size()) return fail(error, "code does not end with the last plane");
  return true;
}

bool read_bsave(const Bytes& file, BsaveFile& bsave, std::string& error) {
  if (file.size() < 8 || (file[0] != 0xFD && file[0] != 0xFE) || file[1] != 0 || word(file, 3) != 0)
    return fail(error, "not a BSAVE header");
  bsave.kind = file[0], bsave.segment = word(file, 1), bsave.offset = word(file, 3), bsave.length = word(file, 5);
  bsave.data.clear();
  bsave.packed = bsave.length == 0;
  if (!bsave.packed) {
    if (file.size() - 7 != size_t(bsave.length)) return fail(error, "data do not fill the file");
    bsave.data.assign(file.begin() + 7, file.end());
    return true;
  }
  if (file.size() < 11) return fail(error, "packed header past the end");
  const int data_size = word(file, 7), count = word(file, 9);
  // Without a count, the word at 9 is the unpacked size of a single block that starts at 7, and it
  // is told apart by being above 4096.
  bsave.counted = count <= 4096;
  size_t at = bsave.counted ? 11 : 7;
  bsave.blocks = bsave.counted ? count : 1;
  for (int i = 0; i < bsave.blocks; ++i)
    if (!decode_pic_block(file, at, bsave.data, error)) return false;
  if (at != file.size()) return fail(error, "bytes after the last block");
  if (bsave.counted && bsave.data.size() != size_t(data_size)) return fail(error, "blocks do not make the data size");
  return true;
}

char bsave_letter(size_t data_bytes, bool mode_b) {
  // The first match wins, and the ranges of B and H overlap: 32768 bytes are B when mode_b is set
  // and H otherwise.
  for (const BsaveRow& row : kBsaveRows)
    if (data_bytes >= row.low && data_bytes <= row.high && (row.letter != 'B' || mode_b)) return row.letter;
  return 0;
}

bool bsave_pixels(const Bytes& data, char letter, Pixels& pixels) {
  for (const BsaveRow& row : kBsaveRows) {
    if (row.letter != letter) continue;
    // low is where the last bank's rows end, for H 3 × 8192 + 87 × 90 = 32406, so each pixel read
    // below lies inside the data.
    if (data.size() < row.low) return false;
    pixels.width = row.width, pixels.height = row.height;
    pixels.indices.assign(size_t(row.width) * size_t(row.height), 0);
    for (int r = 0; r < row.height; ++r)
      for (int x = 0; x < row.width; ++x) {
        const size_t start = size_t(r % row.banks) * size_t(row.spacing) + size_t(r / row.banks) * size_t(row.row_bytes);
        const size_t bit = size_t(x) * size_t(row.bits);
        pixels.indices[size_t(r) * size_t(row.width) + size_t(x)] =
            uint8_t(data[start + bit / 8] >> (8 - row.bits - int(bit % 8)) & ((1 << row.bits) - 1));
      }
    return true;
  }
  return false;
}

// at walks the operations and pos the frame, which must hold 64000 bytes. An operation byte of 0
// is a run, 1 to 7Fh a dump, above 80h a skip; 80h puts the operation in the next word. The
// counters in stats add up over calls, while end is set anew.
bool apply_run_skip_dump(const uint8_t* ops, size_t length, Bytes& frame, DeltaStats& stats, std::string& error) {
  size_t at = 0, pos = 0;
  auto take = [&](size_t n) { return at + n <= length; };
  // A null from fills with value. Nothing is written and pos stays when n bytes would pass the
  // frame's end.
  auto write = [&](size_t n, const uint8_t* from, int value) {
    if (pos + n > 64000) return false;
    for (size_t i = 0; i < n; ++i) frame[pos + i] = from ? from[i] : uint8_t(value);
    pos += n;
    return true;
  };
  while (true) {
    if (!take(1)) return fail(error, "no end operation");
    const uint8_t op = ops[at++];
    bool ok = true;
    if (op == 0x00) {
      if (!take(2)) return fail(error, "run past the end");
      ok = write(ops[at], nullptr, ops[at + 1]);
      at += 2;
      ++stats.short_runs;
    } else if (op < 0x80) {
      if (!take(op)) return fail(error, "dump past the end");
      ok = write(op, ops + at, 0);
      at += op;
      ++stats.short_dumps;
    } else if (op > 0x80) {
      // 85h skips 5 bytes. Skips are not checked here; a later write or the check after the loop
      // catches one that leaves the frame.
      pos += op - 0x80u;
      ++stats.short_skips;
    } else {
      if (!take(2)) return fail(error, "long operation past the end");
      const unsigned w = unsigned(ops[at] | ops[at + 1] << 8);
      at += 2;
      if (w == 0) break;
      if (w == 0x4000 || w == 0x8000 || w == 0xC000) ++stats.odd_words;
      // The range gives the kind, below 8000h a skip, below C000h a dump, the rest a run, and what
      // exceeds its lower limit is the length: C12Ch is a run of 12Ch = 300 bytes.
      if (w < 0x8000) {
        pos += w;
        ++stats.long_skips;
      } else if (w < 0xC000) {
        if (!take(w - 0x8000)) return fail(error, "long dump past the end");
        ok = write(w - 0x8000, ops + at, 0);
        at += w - 0x8000;
        ++stats.long_dumps;
      } else {
        if (!take(1)) return fail(error, "long run past the end");
        ok = write(w - 0xC000, nullptr, ops[at++]);
        ++stats.long_runs;
      }
    }
    if (!ok) return fail(error, "writes past the frame");
  }
  stats.end = pos;
  if (at != length) return fail(error, "bytes after the end operation");
  if (pos > 64000) return fail(error, "ends past the frame");
  return true;
}

bool read_anm(const Bytes& file, AnmFile& anm, std::string& error) {
  // The page table starts at 500h and has room for 256 entries of 6 bytes: 500h + 600h = B00h.
  if (file.size() < 0xB00) return fail(error, "shorter than the header, palette and page table");
  if (std::memcmp(file.data(), "LPF ", 4) != 0 || std::memcmp(file.data() + 0x10, "ANIM", 4) != 0) return fail(error, "no LPF/ANIM tags");
  if (word(file, 4) != 256 || word(file, 0x0A) != 0 || word(file, 0x0C) > 256 || word(file, 0x0E) != 0x500)
    return fail(error, "header limits");
  if (file[0x18] != 0 || file[0x1C] != 0 || file[0x1D] != 1 || file[0x1E] != 0 || file[0x1F] != 1)
    return fail(error, "variant, pixel type, compression, other records or bitmap type");
  anm.pages = word(file, 6), anm.record_count = word(file, 8);
  anm.width = word(file, 0x14), anm.height = word(file, 0x16);
  anm.cycle_rate_version = file[0x19], anm.has_last_delta = file[0x1A], anm.last_delta_valid = file[0x1B];
  anm.frames = int(word(file, 0x40) | word(file, 0x42) << 16), anm.frames_per_second = word(file, 0x44);
  if (anm.pages > 256) return fail(error, "more than 256 pages");
  for (size_t i = 0; i < 16; ++i) {
    const size_t at = 0x80 + 8 * i;
    anm.cycles[i] = {word(file, at), word(file, at + 2), word(file, at + 4), file[at + 6], file[at + 7]};
  }
  for (size_t i = 0; i < 256; ++i) {
    const size_t at = 0x100 + 4 * i;
    anm.palette[i] = uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 1]) << 8 | file[at];
    if (file[at + 3] != 0) return fail(error, "palette entry's fourth byte not 0");
  }
  anm.page_table.clear();
  anm.records.clear();
  for (int n = 0; n < anm.pages; ++n) {
    const size_t entry = 0x500 + 6 * size_t(n);
    const AnmFile::Page page = {word(file, entry), word(file, entry + 2), word(file, entry + 4)};
    anm.page_table.push_back(page);
    if (page.count > 256 || 8 + 2 * page.count + page.bytes > 65520) return fail(error, "page " + std::to_string(n) + " too large");
    // first must equal the number of records gathered so far, so the numbering has no gap or
    // overlap between pages.
    if (page.first != int(anm.records.size())) return fail(error, "page " + std::to_string(n) + " does not follow the one before");
    // Pages lie 64 KB apart however little they hold: page 1 starts at 10B00h.
    const size_t start = 0xB00 + size_t(n) * 0x10000;
    if (start + 8 + 2 * size_t(page.count) + size_t(page.bytes) > file.size()) return fail(error, "page past the end");
    if (word(file, start) != page.first || word(file, start + 2) != page.count || word(file, start + 4) != page.bytes)
      return fail(error, "page header differs from its table entry");
    size_t at = start + 8 + 2 * size_t(page.count), sum = 0;
    for (int r = 0; r < page.count; ++r) {
      const size_t size = size_t(word(file, start + 8 + 2 * size_t(r)));
      anm.records.emplace_back(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + size));
      at += size, sum += size;
    }
    if (sum != size_t(page.bytes)) return fail(error, "record sizes do not add up to the page's bytes");
  }
  if (int(anm.records.size()) != anm.record_count) return fail(error, "pages hold another number of records than the header");
  return true;
}

bool apply_anm_record(const Bytes& record, Bytes& frame, DeltaStats& stats, std::string& error) {
  // An empty record leaves the frame as it was.
  if (record.empty()) return true;
  if (record.size() < 4 || record[0] != 0x42) return fail(error, "record does not start with 42h");
  size_t at = 2;
  // Non-zero flags put a length word and that many bytes, padded to even, before the body type: a
  // length of 5 gives 4 + 5 + 1 = 10.
  if (record[1] != 0) at = 4 + size_t(word(record, 2)) + (word(record, 2) & 1);
  if (at + 2 > record.size()) return fail(error, "record's header part past its end");
  const int type = word(record, at);
  at += 2;
  if (type == 0) {
    if (record.size() - at != 64000) return fail(error, "raw body not 64000 bytes");
    std::memcpy(frame.data(), record.data() + at, 64000);
    return true;
  }
  if (type != 1) return fail(error, "unknown body type");
  return apply_run_skip_dump(record.data() + at, record.size() - at, frame, stats, error);
}

bool read_iff_chunks(const Bytes& file, std::string& form_type, std::vector<IffChunk>& chunks, std::string& error) {
  if (file.size() < 12 || std::memcmp(file.data(), "FORM", 4) != 0) return fail(error, "not a FORM");
  if (be32(file, 4) != file.size() - 8) return fail(error, "FORM size is not the file's size less 8");
  form_type.assign(file.begin() + 8, file.begin() + 12);
  chunks.clear();
  size_t at = 12;
  while (at < file.size()) {
    if (at + 8 > file.size()) return fail(error, "chunk header past the end");
    const size_t size = be32(file, at + 4);
    // An odd chunk has a pad byte that its size leaves out: size 5 takes 8 + 5 + 1 = 14 bytes, and
    // the pad must be there even after the last chunk.
    if (at + 8 + size + (size & 1) > file.size()) return fail(error, "chunk past the form's end");
    chunks.push_back({std::string(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + 4)),
                      Bytes(file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(at + 8 + size))});
    at += 8 + size + (size & 1);
  }
  return true;
}

}  // namespace media::checks
