/*
 * Converts picture headers between bytes and fields, and builds the fixed front of a
 * self-displaying DOS program. mz_header makes the header for the loader, and viewer_image makes
 * the image behind it, with the entry jump, a blank picture header, messages, tables and keywords
 * at fixed offsets. All 16-bit values go through get16 and put16, which fix the byte order.
 */
#include "selfpic/picture_layout.h"

#include <cstring>
#include <string>

#include "platform/dos/native_tag.h"

namespace vun {

namespace {

// Low byte first, whatever the host's byte order; put16 is the inverse.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

std::string make_help_text() {
  static constexpr const char* kLines[] = {
      "Command line display overrides:",
      "/CGA - CGA card",
      "/EGA - EGA card",
      "/VGA - VGA and super VGA cards",
      "/HER - Hercules monochrome card",
      "/PAR - Paradise super VGA 640 by 480 - 512K or better",
      "/ATI - ATI super VGA 640 by 480 - 512K or better",
      "/TRI - Trident 8900 super VGA 640 by 480 - 512K or better",
      "/TNG - Tseng Labs 4000 super VGA 640 by 480 - 512K or better",
      "/VER - Displays version information",
      "/DIS - Disables return to text mode",
      "/Wnn - Wait nn seconds (01-99) and then exit",
  };
  std::string text;
  for (const char* line : kLines) text += std::string("       ") + line + "\r\n";
  // The '$' ends the text for DOS string output, so no earlier line may contain one.
  text += "\t/KEY - Allows /Wnn switch to be interrupted by a keypress\r\n$";
  return text;
}

}  // namespace

// Copies field by field, so the struct's padding doesn't matter. Nothing is validated, and `b`
// must reach to the end of the signature at 1Ah.
PictureHeader header_from_bytes(const uint8_t* b) {
  PictureHeader h;
  std::memcpy(h.mark.data(), b, 2);
  h.fixed_word_1 = get16(b + 0x02);
  h.fixed_word_2 = get16(b + 0x04);
  h.data_offset = get16(b + 0x06);
  h.width = get16(b + 0x08);
  h.height = get16(b + 0x0A);
  h.bytes_per_line = get16(b + 0x0C);
  h.depth = get16(b + 0x0E);
  h.compression = get16(b + 0x10);
  std::memcpy(h.reserved.data(), b + 0x12, h.reserved.size());
  std::memcpy(h.signature.data(), b + 0x1A, h.signature.size());
  return h;
}

// Mirrors header_from_bytes; an offset changed in one must change in the other.
void header_to_bytes(const PictureHeader& h, uint8_t* b) {
  std::memcpy(b, h.mark.data(), 2);
  put16(b + 0x02, h.fixed_word_1);
  put16(b + 0x04, h.fixed_word_2);
  put16(b + 0x06, h.data_offset);
  put16(b + 0x08, h.width);
  put16(b + 0x0A, h.height);
  put16(b + 0x0C, h.bytes_per_line);
  put16(b + 0x0E, h.depth);
  put16(b + 0x10, h.compression);
  std::memcpy(b + 0x12, h.reserved.data(), h.reserved.size());
  std::memcpy(b + 0x1A, h.signature.data(), h.signature.size());
}

std::array<uint8_t, kSignatureBytes> tool_signature() {
  // Zeroed first, so a signature shorter than the field is padded with zeros.
  std::array<uint8_t, kSignatureBytes> s{};
  std::memcpy(s.data(), kToolSignature.data(), kToolSignature.size());
  return s;
}

std::string_view help_text() {
  // Built on the first call and kept for the program's life, which keeps the returned view valid.
  static const std::string text = make_help_text();
  return text;
}

std::string_view version_text() {
  return "This is a self executing picture created by Pixmorph Station.\r\n"
         "Made by Pixmorph Works, 7 Lantern Street, Riverton 4021.\r\n"
         "The version number of the software in this picture is 1.2.\r\n$";
}

std::vector<uint8_t> viewer_image() {
  // The image ends exactly at kDataOffset, so picture data appended to it starts at that offset.
  // Bytes not written below stay zero.
  std::vector<uint8_t> image(kDataOffset, 0);
  auto put_text = [&](uint16_t at, std::string_view text) {
    std::memcpy(image.data() + at, text.data(), text.size());
  };
  // JMP near: the displacement counts from the end of the 3-byte instruction.
  const uint16_t jump = uint16_t(kCodeArea - (kEntryJump + 3));
  image[kEntryJump] = 0xE9;
  put16(image.data() + kEntryJump + 1, jump);
  PictureHeader blank;
  blank.signature = tool_signature();
  header_to_bytes(blank, image.data() + kPictureHeader);
  put_text(kNoCardMessage, kNoCardText);
  put_text(kBadCardMessage, kBadCardText);
  put_text(kHelpText, help_text());
  // Equals kAdapterNone: no adapter chosen yet.
  put16(image.data() + kVarAdapter, 0xFFFF);
  std::memcpy(image.data() + kHercGraphicsCrtc, kHercGraphicsCrtcTable.data(), 12);
  std::memcpy(image.data() + kMonoTextCrtc, kMonoTextCrtcTable.data(), 12);
  put_text(kKeywords, kKeywordText);
  put_text(kVersionMessage, version_text());
  // The code area names the native viewer that the loader runs over the image.
  pc::dos::write_native_tag(image, kCodeArea, "vun");
  return image;
}

std::array<uint8_t, kMzHeaderBytes> mz_header(uint32_t file_bytes) {
  std::array<uint8_t, kMzHeaderBytes> h{};
  h[0] = 'M';
  h[1] = 'Z';
  // Length of the last 512-byte page, then the page count rounded up. 1000 bytes give 488 and 2;
  // 1024 give 0 and 2, where 0 means the last page is full.
  put16(&h[0x02], uint16_t(file_bytes % 512));
  put16(&h[0x04], uint16_t((file_bytes + 511) / 512));
  put16(&h[0x06], 0);
  put16(&h[0x08], kMzHeaderParagraphs);
  put16(&h[0x0A], 0);
  // The maximum allocation: asks DOS for as much memory as it can give.
  put16(&h[0x0C], 0xFFFF);
  put16(&h[0x0E], kStackSegment);
  put16(&h[0x10], kStackBytes);
  put16(&h[0x12], 0);
  // With the zero code segment below, execution starts at the first byte of the loaded image.
  put16(&h[0x14], 0);
  put16(&h[0x16], 0);
  // Offset of the relocation table, which has no entries because the count at 06h is zero.
  put16(&h[0x18], 0x0040);
  put16(&h[0x1A], 0);
  return h;
}

}  // namespace vun
