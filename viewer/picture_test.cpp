/*
 * Tests picture records, their far buffers, the filling of a picture and the stepping through the
 * planes of a video mode. Each test builds its own simulated PC, since memory, mode and plane
 * state belong to that machine. Sizes are checked against the DOS memory control blocks as well as
 * the record, and plane selection against the recorded port writes.
 */
#include "viewer/picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/arena.h"
#include "viewer/far_memory.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/palette.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::PortSpy;
using testing::ViewerPc;

// DOS keeps a block's control paragraph directly below its first segment, hence the minus 1.
uint16_t block_paragraphs(ViewerPc& pc, uint16_t segment) { return pc::dos::read_mcb(*pc.m, uint16_t(segment - 1)).size; }

TEST(Picture, SizesOfTheRecordAndItsBuffer) {
  ViewerPc pc;
  // The expected size is line bytes times height, rounded up to paragraphs. For 640 x 350 at 1 bit
  // that is 80 x 350 = 28,000 bytes, or 1750 paragraphs a plane; the 13 bytes of the third case
  // still take a whole paragraph.
  struct Case {
    uint16_t width, height;
    uint8_t bits, planes_minus_1;
    uint16_t plane_paragraphs;
  } cases[] = {
      {640, 350, 1, 3, 1750},  // 80-byte lines
      {320, 200, 2, 0, 1000},  // 16,000 bytes exactly
      {3, 13, 1, 0, 1},        // 1-byte lines: 13 bytes
      {640, 200, 8, 0, 8000},  // a plane over 64 KB
  };
  for (const Case& c : cases) {
    uint16_t picture = picture_create(c.width, c.height, c.bits, c.planes_minus_1);
    ASSERT_NE(picture, 0) << c.width;
    const Picture p = picture_record(picture);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.bits_per_pixel, c.bits);
    EXPECT_EQ(p.planes_minus_1, c.planes_minus_1);
    EXPECT_EQ(p.plane_paragraphs, c.plane_paragraphs);
    EXPECT_EQ(p.scroll_x, 0);
    EXPECT_EQ(p.scroll_y, 0);
    EXPECT_EQ(p.palette, 0);
    // All planes share one block: four planes of 1750 paragraphs make a block of 7000.
    EXPECT_EQ(block_paragraphs(pc, p.buffer_segment), c.plane_paragraphs * (c.planes_minus_1 + 1));
    // picture_free takes the variable itself and sets it to 0.
    picture_free(picture);
    EXPECT_EQ(picture, 0);
  }
}

TEST(Picture, RequestsBeyondTheRecordOrTheMemoryAnswerNullAndTakeNothing) {
  ViewerPc pc;
  far_free(far_alloc(1));  // the arena is known from here on
  // Both marks are taken before the first request, so each refusal can be compared with an
  // untouched heap and arena.
  const uint16_t heap = heap_break();
  const uint16_t largest = far_largest_free();
  // The first three cases come to 65,536 in a quantity that has to fit 16 bits, one more than it
  // can hold; the last fits the record but not the memory.
  struct Case {
    uint16_t width, height;
    uint8_t bits, planes_minus_1;
  } cases[] = {
      {8192, 10, 8, 0},   // 65,536 bits a line
      {4096, 2048, 1, 0}, // 65,536 paragraphs
      {2048, 1024, 1, 3}, // 4 planes of 16,384 paragraphs
      {1024, 768, 8, 0},  // 49,152 paragraphs: more than conventional memory holds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_create(c.width, c.height, c.bits, c.planes_minus_1), 0) << c.width << "x" << c.height;
    // A request refused at a late step must also give back what it had taken: neither a near
    // record nor a far block may remain.
    EXPECT_EQ(heap_break(), heap);
    EXPECT_EQ(zero_data().heap_head.link, 0);
    EXPECT_EQ(far_largest_free(), largest);
  }
}

TEST(Picture, FreeTakesBufferPaletteAndRecord) {
  ViewerPc pc;
  const uint16_t heap = heap_break();
  uint16_t picture = picture_create(100, 10, 1, 0);
  // Read before the free, because the record that holds the segment goes away with the picture.
  const uint16_t segment = picture_record(picture).buffer_segment;
  picture_record(picture).palette = palette_block_create(5, 48);
  picture_free(picture);
  EXPECT_EQ(picture, 0);
  // Owner 0 in a memory control block marks the block as free.
  EXPECT_EQ(pc::dos::read_mcb(*pc.m, uint16_t(segment - 1)).owner, 0);
  EXPECT_EQ(heap_break(), heap);
  picture_free(picture);  // a null variable is left alone
  EXPECT_EQ(picture, 0);
}

// The bytes of plane `k` of a picture.
std::vector<uint8_t> plane_bytes(uint16_t picture, int k) {
  const Picture p = picture_record(picture);
  std::vector<uint8_t> bytes(uint32_t(p.plane_paragraphs) * 16);
  // Plane k starts k times the plane's paragraphs above the buffer segment. Reading by linear
  // address lets a plane larger than 64 KB come out whole.
  pc::machine().read_block(pc::linear(uint16_t(p.buffer_segment + k * p.plane_paragraphs), 0), bytes.data(),
                           uint32_t(bytes.size()));
  return bytes;
}

bool all_equal(const std::vector<uint8_t>& bytes, uint8_t value) {
  for (uint8_t b : bytes)
    if (b != value) return false;
  return true;
}

TEST(Picture, FillSplitsTheColourOverThePlanesOfTheMode) {
  // Each plane takes its share of the colour from the low bits up, repeated across the byte. In
  // 'G' colour 5 is 0101b, so planes 0 and 2 are FFh and the others 0. In 'I' colour 7 splits into
  // 11b for plane 0 and 01b for plane 1, which repeat as FFh and 55h.
  struct Case {
    uint16_t letter;
    uint8_t colour;
    std::vector<uint8_t> planes;
  } cases[] = {
      {'G', 5, {0xFF, 0x00, 0xFF, 0x00}},
      {'A', 2, {0xAA}},
      {'L', 64, {0x40}},
      {'I', 7, {0xFF, 0x55}},
  };
  for (const Case& c : cases) {
    ViewerPc pc;
    select_mode(c.letter);
    uint16_t picture = new_blank_picture(320, 200);
    ASSERT_NE(picture, 0);
    // The new picture has to be blank first, or bytes left by the fill could not be told from old
    // ones.
    for (size_t k = 0; k < c.planes.size(); ++k) EXPECT_TRUE(all_equal(plane_bytes(picture, int(k)), 0)) << k;
    fill_picture(picture, c.colour);
    for (size_t k = 0; k < c.planes.size(); ++k)
      EXPECT_TRUE(all_equal(plane_bytes(picture, int(k)), c.planes[k])) << char(c.letter) << " plane " << k;
    EXPECT_EQ(plane_state().current_plane, c.planes.size() - 1);  // the mode's last plane
  }
  {
    // A plane over 64 KB is filled to its last paragraph.
    ViewerPc pc;
    select_mode('L');
    uint16_t picture = new_blank_picture(640, 200);
    fill_picture(picture, 0x99);
    EXPECT_TRUE(all_equal(plane_bytes(picture, 0), 0x99));
  }
}

// Each list holds the exact index and data writes for one plane, in order. On EGA and VGA,
// sequencer register 2 masks the planes written and graphics register 4 picks the plane read. The
// 64 KB EGA pairs planes, so its masks are 03h and 0Ch and its read planes 0 and 2. The Hercules
// values clear one bit of the high nibble per plane. Mode 'L' has a single plane and expects no
// writes.
TEST(PlaneStepping, ThePortsOfEachOrganisation) {
  struct Case {
    const char* machine;
    uint16_t letter;
    std::vector<PortSpy::Write> per_plane[4];
  } cases[] = {
      {"vga",
       'G',
       {{{0x3C4, 2}, {0x3C5, 0x01}, {0x3CE, 1}, {0x3CF, 0}, {0x3CE, 4}, {0x3CF, 0}},
        {{0x3C4, 2}, {0x3C5, 0x02}, {0x3CE, 1}, {0x3CF, 0}, {0x3CE, 4}, {0x3CF, 1}},
        {{0x3C4, 2}, {0x3C5, 0x04}, {0x3CE, 1}, {0x3CF, 0}, {0x3CE, 4}, {0x3CF, 2}},
        {{0x3C4, 2}, {0x3C5, 0x08}, {0x3CE, 1}, {0x3CF, 0}, {0x3CE, 4}, {0x3CF, 3}}}},
      // The 64 KB EGA: plane pairs.
      {"ega64",
       'F',
       {{{0x3C4, 2}, {0x3C5, 0x03}, {0x3CE, 1}, {0x3CF, 0}, {0x3CE, 4}, {0x3CF, 0}},
        {{0x3C4, 2}, {0x3C5, 0x0C}, {0x3CE, 1}, {0x3CF, 0}, {0x3CE, 4}, {0x3CF, 2}}}},
      // With more memory the same letter takes its planes one at a time.
      {"ega", 'F', {{{0x3C4, 2}, {0x3C5, 0x01}, {0x3CE, 1}, {0x3CF, 0}, {0x3CE, 4}, {0x3CF, 0}},
                    {{0x3C4, 2}, {0x3C5, 0x02}, {0x3CE, 1}, {0x3CF, 0}, {0x3CE, 4}, {0x3CF, 1}}}},
      {"hercules",
       'N',
       {{{0x3B4, 0x18}, {0x3B5, 0xEF}, {0x3B4, 0x19}, {0x3B5, 0x4E}},
        {{0x3B4, 0x18}, {0x3B5, 0xDF}, {0x3B4, 0x19}, {0x3B5, 0x4D}},
        {{0x3B4, 0x18}, {0x3B5, 0xBF}, {0x3B4, 0x19}, {0x3B5, 0x4B}},
        {{0x3B4, 0x18}, {0x3B5, 0x7F}, {0x3B4, 0x19}, {0x3B5, 0x47}}}},
      {"vga", 'L', {{}}},
  };
  for (const Case& c : cases) {
    ViewerPc pc({.machine = c.machine});
    select_mode(c.letter);
    // Installed after the mode is selected, so the ports written by the mode's own set-up are not
    // recorded.
    PortSpy spy(*pc.m, 0x3B0, 0x3DF);
    const int planes = current_mode().mode_planes_minus_1 + 1;
    select_first_plane();
    // Each round checks the writes of the step before it: select_first_plane for k = 0, then the
    // select_next_plane call that ends the previous round.
    for (int k = 0; k < planes; ++k) {
      SCOPED_TRACE(std::string(c.machine) + " " + char(c.letter) + " plane " + std::to_string(k));
      EXPECT_EQ(spy.writes, c.per_plane[k]);
      // An index write and its data write must not be separated by an interrupt handler using the
      // same registers, so interrupts have to be off for each of them.
      for (const PortSpy::Write& w : spy.writes) EXPECT_FALSE(w.interrupts);
      EXPECT_EQ(plane_state().current_plane, current_mode().mode_planes_minus_1 ? k : 0);
      spy.clear();
      // The result is true only when there was no further plane to go to.
      EXPECT_EQ(select_next_plane(), k == planes - 1);
    }
    EXPECT_TRUE(spy.writes.empty());  // at the last plane nothing changes
    EXPECT_TRUE(pc.m->interrupts_enabled());
  }
}

// Here the plane is chosen by address: plane 1 lies 400h paragraphs, 16 KB, above plane 0. A step
// past the last plane returns true and leaves the segment where it was.
TEST(PlaneStepping, CgaPlanesMoveTheSegmentAndFfhStartsAgain) {
  ViewerPc pc;
  select_mode('I');
  select_first_plane();
  EXPECT_EQ(plane_state().video_segment, 0xB800);
  EXPECT_FALSE(select_next_plane());
  EXPECT_EQ(plane_state().video_segment, 0xBC00);
  EXPECT_TRUE(select_next_plane());
  EXPECT_EQ(plane_state().video_segment, 0xBC00);
  select_first_plane();
  EXPECT_EQ(plane_state().video_segment, 0xB800);
  // After a write to all planes at once no plane is current; the next one is plane 0.
  select_mode('G');
  plane_state().current_plane = kNoPlane;
  EXPECT_FALSE(select_next_plane());
  EXPECT_EQ(plane_state().current_plane, 0);
  // One plane: the flag comes at once and plane 0 stays.
  select_mode('C');
  select_first_plane();
  EXPECT_TRUE(select_next_plane());
  EXPECT_EQ(plane_state().current_plane, 0);
}

}  // namespace
}  // namespace vumex
