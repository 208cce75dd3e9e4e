/*
 * Builds an animation file in memory from delta records. animation_from_frames() turns whole
 * frames into such records, and write_anm() lays records out as bytes. The writer works in two
 * passes: it first shares the records out among pages and checks the limits, then writes the
 * header area and the pages. Nothing is written to the output until the checks have passed.
 */
#include "tools/media/anm_writer.h"

#include "tools/media/run_skip_dump.h"

namespace media {

namespace {

// The fixed areas meet exactly: 16 cycles of 8 bytes from 0x80, 256 colours of 4 from 0x100, 256
// page entries of 6 from here to 0xB00.
constexpr size_t kPageTable = 0x500;
constexpr size_t kFirstPage = 0xB00;
// Larger than kPageBlock, so one page can't reach into the next.
constexpr size_t kPageSpacing = 0x10000;
constexpr size_t kPageBlock = 65520;  // a page, header and size table included, fits this

struct Page {
  unsigned first_record = 0, records = 0;
  // Record data only; the 8-byte page header and the size table are added where the limit is
  // tested.
  size_t bytes = 0;
};

}  // namespace

bool write_anm(const AnmFile& anm, Bytes& file, std::string& error) {
  if (anm.records_per_page < 1 || anm.records_per_page > 256) {
    error = "records per page must be 1-256";
    return false;
  }
  std::vector<Page> pages;
  for (unsigned r = 0; r < anm.records.size(); ++r) {
    const size_t size = anm.records[r].size();
    // The 8-byte header and one 2-byte size leave 65510 bytes for a record alone on its page.
    if (size > 0xFFFF || 8 + 2 + size > kPageBlock) {
      error = "record " + std::to_string(r) + " does not fit a page";
      return false;
    }
    // The test for no pages must come first, as back() needs one. The sum includes the new record:
    // two records of 60000 bytes together and one of 5500 give 8 + 6 + 65500 = 65514, which still
    // fits.
    const bool full = pages.empty() || pages.back().records == anm.records_per_page ||
                      8 + 2 * (pages.back().records + 1) + pages.back().bytes + size > kPageBlock;
    if (full) pages.push_back({r, 0, 0});
    ++pages.back().records;
    pages.back().bytes += size;
  }
  // The page table has room for 256 entries before the first page.
  if (pages.size() > 256) {
    error = "more than 256 pages";
    return false;
  }

  file.assign(kFirstPage, 0);
  Bytes header;
  put_text(header, "LPF ");
  put_le16(header, 256);
  put_le16(header, unsigned(pages.size()));
  put_le32(header, uint32_t(anm.records.size()));
  put_le16(header, 256);
  put_le16(header, unsigned(kPageTable));
  put_text(header, "ANIM");
  put_le16(header, 320);
  put_le16(header, 200);
  header.insert(header.end(), {0, anm.cycle_rate_version, uint8_t(anm.has_last_delta), uint8_t(anm.last_delta_valid),
                               0 /* pixel type */, 1 /* compression */, 0 /* other records */, 1 /* bitmap type */});
  header.resize(0x40, 0);  // record types
  put_le32(header, anm.frames.value_or(uint32_t(anm.records.size())));
  put_le16(header, anm.frames_per_second);
  std::copy(header.begin(), header.end(), file.begin());

  for (size_t i = 0; i < 16; ++i) {
    Bytes range;
    put_le16(range, 0);
    put_le16(range, anm.cycles[i].rate);
    put_le16(range, anm.cycles[i].flags);
    range.insert(range.end(), {anm.cycles[i].low, anm.cycles[i].high});
    std::copy(range.begin(), range.end(), file.begin() + ptrdiff_t(0x80 + 8 * i));
  }
  for (size_t i = 0; i < 256; ++i) {
    const Rgb8 c = anm.palette[i];
    const uint8_t entry[4] = {c.blue, c.green, c.red, 0};
    std::copy(entry, entry + 4, file.begin() + ptrdiff_t(0x100 + 4 * i));
  }
  for (size_t n = 0; n < pages.size(); ++n) {
    const Page& p = pages[n];
    Bytes entry;
    put_le16(entry, p.first_record);
    put_le16(entry, p.records);
    put_le16(entry, unsigned(p.bytes));
    std::copy(entry.begin(), entry.end(), file.begin() + ptrdiff_t(kPageTable + 6 * n));

    // Pads the page before with zeros up to this one's start, so page 1 begins at 0x10B00; the
    // last page isn't padded.
    file.resize(kFirstPage + n * kPageSpacing, 0);
    put_le16(file, p.first_record);
    put_le16(file, p.records);
    put_le16(file, unsigned(p.bytes));
    put_le16(file, 0);
    // The sizes of the whole page come before its data, so a record's start is found by adding up
    // the sizes ahead of it.
    for (unsigned r = p.first_record; r < p.first_record + p.records; ++r) put_le16(file, unsigned(anm.records[r].size()));
    for (unsigned r = p.first_record; r < p.first_record + p.records; ++r)
      file.insert(file.end(), anm.records[r].begin(), anm.records[r].end());
  }
  return true;
}

// Frames go to the encoder as bare pointers without a length, so each must have the size it
// expects. The first has no predecessor and is passed with null.
AnmFile animation_from_frames(const std::vector<Bytes>& frames, const std::array<Rgb8, 256>& palette,
                              uint16_t frames_per_second, bool loop_delta) {
  AnmFile anm;
  anm.palette = palette;
  anm.frames_per_second = frames_per_second;
  for (size_t i = 0; i < frames.size(); ++i)
    anm.records.push_back(delta_record(encode_frame_delta(i == 0 ? nullptr : frames[i - 1].data(), frames[i].data())));
  // Adds a step from the last frame back to the first, so there is one record more than there are
  // frames.
  if (loop_delta && !frames.empty()) {
    anm.records.push_back(delta_record(encode_frame_delta(frames.back().data(), frames.front().data())));
    anm.has_last_delta = anm.last_delta_valid = true;
  }
  return anm;
}

}  // namespace media
