#include "viewer/load_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/crt/handles.h"
#include "tools/media/bsave_writer.h"
#include "tools/media/bytes.h"
#include "tools/media/clip_writer.h"
#include "tools/media/planar.h"
#include "viewer/bsave.h"
#include "viewer/far_memory.h"
#include "viewer/mode_table.h"
#include "viewer/palette.h"
#include "viewer/picture.h"
#include "viewer/picture_convert.h"
#include "viewer/test_machine.h"

namespace vumex {

std::string check_picture_file(const std::string& drive_c, const uint8_t* data, size_t size);

namespace {

using media::Bytes;
using picture_builder::IndexedImage;
using testing::ViewerPc;

struct Loaded {
  uint16_t picture = 0;
  uint16_t result = 0;
  uint16_t type = 0;
  uint16_t mode = 0;
  Picture record{};
};

Loaded load(ViewerPc& pc, const Bytes& bytes) {
  pc.put_file("P.DAT", std::string(bytes.begin(), bytes.end()));
  const int handle = crt::open("P.DAT", crt::kOpenBinary);
  EXPECT_GE(handle, 0);
  Loaded l;
  l.picture = load_picture(uint16_t(handle));
  crt::close(handle);
  l.result = load_result();
  l.type = picture_file_type();
  l.mode = suggested_mode();
  if (l.picture) l.record = picture_record(l.picture);
  return l;
}

IndexedImage pattern(uint16_t width, uint16_t height, int colours) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(uint8_t((x * 5 + y * 3 + x * y / 7) % colours));
  return image;
}

// Every pixel of the loaded picture as the image has it (picture line 0 is the bottom row).
void expect_pixels(const Loaded& l, const IndexedImage& image) {
  ASSERT_NE(l.picture, 0);
  ASSERT_EQ(l.record.width, image.width);
  ASSERT_EQ(l.record.height, image.height);
  int wrong = 0;
  for (uint16_t y = 0; y < image.height; ++y)
    for (uint16_t x = 0; x < image.width; ++x)
      wrong += picture_pixel(l.picture, x, y) != image.at(x, image.height - 1 - y);
  EXPECT_EQ(wrong, 0);
}

Bytes file_of(std::initializer_list<uint8_t> head, size_t size = 0, uint8_t fill = 0) {
  Bytes b(head);
  if (b.size() < size) b.resize(size, fill);
  return b;
}

TEST(ClipPicture, RawPlanesWithTheHeadersScrollPosition) {
  ViewerPc pc;
  for (const auto& [bits, planes] : {std::pair{8, 1}, std::pair{1, 4}, std::pair{2, 1}, std::pair{4, 2}, std::pair{1, 3}}) {
    SCOPED_TRACE(bits * 10 + planes);
    const IndexedImage image = pattern(37, 11, 1 << (bits * planes));
    const Loaded l = load(pc, media::write_clip(media::planar_picture(image, bits, planes), {.x = -3, .y = 9}));
    expect_pixels(l, image);
    EXPECT_EQ(l.record.bits_per_pixel, bits);
    EXPECT_EQ(l.record.planes_minus_1, planes - 1);
    EXPECT_EQ(l.record.scroll_x, -3);
    EXPECT_EQ(l.record.scroll_y, 9);
    EXPECT_EQ(l.type, kFilePicOrClip);
    EXPECT_EQ(l.mode, 0);
    EXPECT_EQ(l.record.palette, 0);
  }
}

TEST(ClipPicture, TheHeaderChecks) {
  ViewerPc pc;
  Bytes good = media::write_clip(media::planar_picture(pattern(16, 4, 4), 2, 1), {});
  EXPECT_NE(load(pc, good).picture, 0);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"size one more", 0, uint8_t(good[0] + 1)},
      {"size 0", 0, 0},  // with byte 1 below
      {"width 0", 2, 0},
      {"height 0", 4, 0},
      {"planes x bits 0", 10, 0x00},
      {"planes x bits 9", 10, 0x23},
      {"planes x bits 14", 10, 0x17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    bad[c.at] = c.value;
    if (c.at == 0 && c.value == 0) bad[1] = 0;
    if (c.at == 2 || c.at == 4) bad[c.at + 1] = 0;
    const Loaded l = load(pc, bad);
    EXPECT_EQ(l.picture, 0);
    EXPECT_EQ(l.result, kLoadInvalid);
  }
  // A plane of 65,536 bytes or more is no clip picture.
  Bytes big = file_of({0x0B, 0x00, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0x08}, 12);
  EXPECT_EQ(load(pc, big).result, kLoadInvalid);
  EXPECT_EQ(load(pc, Bytes(good.begin(), good.end() - 1)).result, kLoadInvalid);  // short planes
}

TEST(ClipPicture, CompressedRunsGoOnInTheNextPlane) {
  ViewerPc pc;
  // 4x2 pixels of 4 bits in 2 planes: 2 bytes a line, 4 a plane; marker EEh.
  const Bytes data = {0xEE, 0x01, 0x02, 0x03, 0xEE, 0x03, 0xAA, 0x07, 0xEE, 0x00, 0x01, 0x00, 0x08, 0x99};
  Bytes file = {0, 0, 4, 0, 2, 0, 0, 0, 0, 0, 0xFF, 0x14};
  file.insert(file.end(), data.begin(), data.end());
  media::set_le16(file, 0, unsigned(file.size()));
  const Loaded l = load(pc, file);
  ASSERT_NE(l.picture, 0);
  const uint16_t s = l.record.buffer_segment;
  EXPECT_EQ(l.record.plane_paragraphs, 1);
  const uint8_t plane0[] = {0x01, 0x02, 0x03, 0xAA}, plane1[] = {0xAA, 0xAA, 0x07, 0x08};
  for (uint16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pc::peek8(s, i), plane0[i]) << i;
    EXPECT_EQ(pc::peek8(uint16_t(s + 1), i), plane1[i]) << i;
  }
  // Data that end before the planes are full, and a size below the 12-byte header.
  Bytes cut(file.begin(), file.end() - 3);
  media::set_le16(cut, 0, unsigned(cut.size()));
  EXPECT_EQ(load(pc, cut).result, kLoadInvalid);
  Bytes tiny = file;
  media::set_le16(tiny, 0, 11);
  EXPECT_EQ(load(pc, tiny).result, kLoadInvalid);
  // The writer's compressed form of a larger picture reads back whole.
  const IndexedImage image = pattern(90, 31, 16);
  expect_pixels(load(pc, media::write_clip(media::planar_picture(image, 1, 4), {.compressed = true})), image);
}

TEST(PictureRecognition, ByTheFirstBytesAlone) {
  ViewerPc pc;
  // "gif" in lower case is no GIF: here it begins a compressed clip picture.
  Bytes gif = {'g', 'i', 'f', 0, 10, 0, 0, 0, 0, 0, 0xFF, 0x08, 0x00, 0x00, 0x00, 0xFC, 0x03, 0x55};
  gif.resize(0x6967, 0);
  const Loaded lower = load(pc, gif);
  ASSERT_NE(lower.picture, 0);
  EXPECT_EQ(lower.record.width, 'f');
  EXPECT_EQ(lower.record.height, 10);
  // A PCX version byte of 11h is no PCX: a clip again (2049x2, one bit).
  Bytes pcx = {0x0A, 0x11, 0x01, 0x08, 0x02, 0x00, 0, 0, 0, 0, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x02, 0x02, 0x55};
  pcx.resize(0x110A, 0);
  const Loaded clip = load(pc, pcx);
  ASSERT_NE(clip.picture, 0);
  EXPECT_EQ(clip.record.width, 0x0801);
  // A short file, and the PIC signature, which wins over a clip header.
  EXPECT_EQ(load(pc, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).result, kLoadInvalid);
  EXPECT_EQ(load(pc, {}).result, kLoadInvalid);
  Bytes pic = media::write_clip(media::planar_picture(pattern(4, 4, 4), 2, 1), {});
  pic[0] = 0x34, pic[1] = 0x12, pic[11] = 0xFF;
  EXPECT_EQ(load(pc, pic).picture, 0);
}

// A raw BSAVE file of `size` data bytes.
Bytes bsave_of(size_t size, const Bytes& data = {}) {
  Bytes d = data;
  d.resize(size, 0);
  return media::write_bsave(d, {});
}

TEST(BsavePicture, TheDataSizeChoosesTheScreen) {
  ViewerPc pc;
  struct Case {
    size_t size;
    uint16_t letter;  // 0: not a valid picture
  };
  const Case cases[] = {
      {16191, 0}, {16192, 'A'}, {16384, 'A'}, {16512, 'A'}, {16513, 0}, {27999, 0}, {28000, 'E'}, {28160, 'E'},
      {28161, 0}, {38399, 0},   {38400, 'O'}, {40960, 'O'}, {40961, 0}, {32405, 0}, {32406, 'H'}, {32575, 'H'},
      {32576, 'H'}, {32768, 'H'}, {32769, 0}, {63999, 0},  {64000, 'L'}, {65535, 'L'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Loaded l = load(pc, bsave_of(c.size));
    if (!c.letter) {
      EXPECT_EQ(l.picture, 0);
      EXPECT_EQ(l.result, kLoadInvalid);
      continue;
    }
    ASSERT_NE(l.picture, 0);
    EXPECT_EQ(l.mode, c.letter);
    EXPECT_EQ(l.type, kFileBsave);
    const BsaveScreen* s = bsave_screen(c.size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(l.record.width, s->width);
    EXPECT_EQ(l.record.height, s->height);
    EXPECT_EQ(l.record.bits_per_pixel, s->bits);
    EXPECT_EQ(l.record.planes_minus_1, 0);
    picture_free(const_cast<Loaded&>(l).picture);
  }
  // 32576-32768 bytes are a PCjr screen only while B is the current mode.
  current_mode().current_mode_letter = 'B';
  for (size_t size : {32576u, 32768u}) EXPECT_EQ(load(pc, bsave_of(size)).mode, 'B');
  EXPECT_EQ(load(pc, bsave_of(32575)).mode, 'H');
}

TEST(BsavePicture, ScreenRowsFromTheirBanksAndThePaintProgramsPalette) {
  ViewerPc pc;
  const IndexedImage image = pattern(320, 200, 4);
  Bytes dump = media::bsave_screen_data(image, *media::bsave_screen('A'), 16384);
  const Loaded plain = load(pc, media::write_bsave(dump, {}));
  expect_pixels(plain, image);
  EXPECT_EQ(plain.record.palette, 0);
  media::add_pcpaint_palette(dump, 4, 9);
  const Loaded painted = load(pc, media::write_bsave(dump, {}));
  ASSERT_NE(painted.record.palette, 0);
  EXPECT_EQ(palette_block_type(painted.record.palette), 1);
  const uint8_t* data = palette_block_usable_data(painted.record.palette);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 4);
  EXPECT_EQ(data[1], 9);
  // The Hercules layout: four banks of 2000h, 90 bytes a row.
  const IndexedImage mono = pattern(720, 348, 2);
  expect_pixels(load(pc, media::write_bsave(media::bsave_screen_data(mono, *media::bsave_screen('H')), {})), mono);
}

TEST(BsavePicture, PackedDataWithAndWithoutABlockCount) {
  ViewerPc pc;
  const IndexedImage image = pattern(320, 200, 256);
  const Bytes dump = media::bsave_screen_data(image, *media::bsave_screen('L'));
  for (size_t block : {8192u, 1000u, 64000u}) {
    SCOPED_TRACE(block);
    const Bytes file = media::write_bsave(dump, {.packed = true, .block_bytes = block});
    ASSERT_FALSE(file.empty());
    expect_pixels(load(pc, file), image);
  }
  // No count: one block right after the header, its sizes read as data size and count.
  const IndexedImage flat = pattern(320, 200, 1);
  const Bytes one = media::write_bsave(media::bsave_screen_data(flat, *media::bsave_screen('L')), {.packed = true, .block_count = false});
  ASSERT_FALSE(one.empty());
  EXPECT_GT(one[9] | one[10] << 8, 4096);
  expect_pixels(load(pc, one), flat);
}

TEST(BsavePicture, PackedDataBeyondItsBufferIsRefused) {
  ViewerPc pc;
  const Bytes dump(16384, 0x55);
  Bytes file = media::write_bsave(dump, {.packed = true, .block_bytes = 8192});
  media::set_le16(file, 7, 16000);  // the buffer one block and a bit
  EXPECT_EQ(load(pc, file).result, kLoadInvalid);
  media::set_le16(file, 7, 0);
  EXPECT_EQ(load(pc, file).result, kLoadInvalid);
  Bytes lone = file_of({0xFD, 0, 0xB8, 0, 0, 0, 0, 0x00, 0x40, 1, 0, 0x03, 0x00, 0x00, 0x40, 0x00});
  EXPECT_EQ(load(pc, lone).result, kLoadInvalid);  // a block of 3 bytes
}

TEST(BsavePicture, NoRoomForTheDataBufferIsResult4) {
  ViewerPc pc;
  far_free(far_alloc(1));  // the arena found
  while (far_largest_free() > 0x100) far_alloc_or_die(uint16_t(far_largest_free() > 0x1000 ? 0x1000 : far_largest_free() - 0x80));
  const Loaded l = load(pc, bsave_of(16384));
  EXPECT_EQ(l.picture, 0);
  EXPECT_EQ(l.result, kLoadNoDataBuffer);
}

TEST(PictureLoadFuzz, MalformedFilesEndCleanly) {
  ViewerPc pc;
  std::vector<Bytes> corpus = {
      {},
      {0xFD},
      {0xFD, 0, 0xB8, 0, 0, 0, 0},                            // packed, nothing after
      {0xFD, 0, 0xB8, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F},    // 4095 blocks that are not there
      {0xFD, 0, 0xB8, 0, 0, 0, 0, 0x10, 0x00, 0x01, 0x10, 0x05, 0x00, 0xFF, 0xFF},  // no count, a 5-byte block
      {0xFE, 0, 0, 0, 0, 0x40, 0x3F, 1, 2, 3},                 // raw data cut short
      {0x20, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0x08},           // compressed, no data
      {0x0D, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0x08, 0x00},     // only a marker
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {'G', 'I', 'F', '8', '9', 'a'},
  };
  Bytes packed = media::write_bsave(Bytes(16384, 7), {.packed = true, .block_bytes = 4000});
  for (size_t cut : {size_t(9), size_t(12), size_t(20), packed.size() - 1}) corpus.push_back(Bytes(packed.begin(), packed.begin() + long(cut)));
  Bytes wrong_sizes = packed;
  wrong_sizes[11] = 0x01;  // a block that claims a packed size of 1
  corpus.push_back(wrong_sizes);
  Bytes runs = {0xFF, 0xFF, 4, 0, 4, 0, 0, 0, 0, 0, 0xFF, 0x08, 0xAB, 0xAB, 0, 0xFF, 0xFF, 1};
  corpus.push_back(runs);  // a 16-bit run far past the planes
  for (size_t i = 0; i < corpus.size(); ++i)
    EXPECT_EQ(check_picture_file(pc.dir, corpus[i].data(), corpus[i].size()), "") << i;
}

}  // namespace
}  // namespace vumex
