// The self-displaying picture file: an MZ program whose image holds the viewer (texts,
// variables, code area, stack) and, from image offset 1DE0h on, the picture's coded lines.
// The builder writes this layout and the viewer `vun` reads it back from its loaded image,
// so both take every offset, text and table from here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vun {

// ---- file and image ----
inline constexpr uint32_t kMzHeaderBytes = 0x40;     // file offset of image offset 0
inline constexpr uint16_t kMzHeaderParagraphs = 4;

// Image offsets (code segment offsets of the viewer).
inline constexpr uint16_t kEntryJump = 0x0000;       // E9h DAh 0Eh: JMP near 0EDDh
inline constexpr uint16_t kPictureHeader = 0x0003;   // 51 bytes
inline constexpr uint16_t kPicturePalette = 0x0036;  // 256 x Rgb8
inline constexpr uint16_t kNoCardMessage = 0x0336;
inline constexpr uint16_t kBadCardMessage = 0x0353;
inline constexpr uint16_t kHelpText = 0x036F;
inline constexpr uint16_t kVariables = 0x05DE;
inline constexpr uint16_t kScreenLineTable = 0x05EE; // 480 entries of 4 bytes
inline constexpr uint16_t kKeywords = 0x0DE6;        // 46 bytes, to 0E13h
inline constexpr uint16_t kVersionMessage = 0x0E14;  // 201 bytes
inline constexpr uint16_t kCodeArea = 0x0EDD;        // the viewer's entry
inline constexpr uint16_t kCodeEnd = 0x1BDE;
inline constexpr uint16_t kStackBytes = 0x0200;
// The stack segment starts at the end of the code taken up to 16 bytes; the picture data
// starts right above the stack.
inline constexpr uint16_t kStackStart = uint16_t((kCodeEnd + 15) & ~15);  // 1BE0h
inline constexpr uint16_t kStackSegment = kStackStart / 16;                // 01BEh
inline constexpr uint16_t kDataOffset = kStackStart + kStackBytes;        // 1DE0h
inline constexpr uint16_t kStoredDataOffset = kCodeEnd + kStackBytes;     // 1DDEh, never read

inline constexpr uint16_t kPaletteEntries = 256;
inline constexpr uint16_t kPictureHeaderBytes = 51;

// The viewer's own variables inside its image (05DEh-0DE5h), then its keywords.
inline constexpr uint16_t kVarAdapter = 0x05DE;
inline constexpr uint16_t kVarGeometry = 0x05E0;     // four words
inline constexpr uint16_t kVarBiosState = 0x0D86;    // 64 bytes for INT 10h AX=1B00h
inline constexpr uint16_t kBiosStateBytes = 64;
inline constexpr uint16_t kHercGraphicsCrtc = 0x0DC6;
inline constexpr uint16_t kMonoTextCrtc = 0x0DD2;

// ---- records ----
struct Rgb8 {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(Rgb8, Rgb8) = default;
};

inline constexpr uint16_t kCompressionRle = 2;
inline constexpr std::array<uint8_t, 2> kHeaderMark = {0xCE, 0xA7};
inline constexpr std::string_view kToolSignature = "PixmorphStation 6.1";
inline constexpr size_t kSignatureBytes = 25;

// PictureHeader at image offset 3 (little-endian words).
struct PictureHeader {
  std::array<uint8_t, 2> mark = kHeaderMark;  // 03h
  uint16_t fixed_word_1 = 1;                  // 05h
  uint16_t fixed_word_2 = 2;                  // 07h
  uint16_t data_offset = kStoredDataOffset;   // 09h
  uint16_t width = 320;                       // 0Bh
  uint16_t height = 200;                      // 0Dh
  uint16_t bytes_per_line = 320;              // 0Fh
  uint16_t depth = 8;                         // 11h
  uint16_t compression = kCompressionRle;     // 13h
  std::array<uint8_t, 8> reserved = {};       // 15h
  std::array<uint8_t, kSignatureBytes> signature = {};  // 1Dh
};

// Header from / to its 51 stored bytes.
PictureHeader header_from_bytes(const uint8_t* bytes);
void header_to_bytes(const PictureHeader& header, uint8_t* bytes);
// The signature field as every builder writes it.
std::array<uint8_t, kSignatureBytes> tool_signature();

// ---- texts and tables of the image ----
inline constexpr std::string_view kNoCardText = "No graphics card available\r\n$";
inline constexpr std::string_view kBadCardText = "Inappropriate video card.\r\n$";
inline constexpr std::string_view kKeywordText = "/CGA/EGA/VGA/HER/VER/DIS/PAR/ATI/TNG/TRI/W/KEY";
inline constexpr uint16_t kVersionBytes = 201;
inline constexpr uint16_t kHelpBytes = 623;
std::string_view help_text();     // 623 bytes, ends in "$"
std::string_view version_text();  // ends in "$" (NUL bytes fill its 201-byte field)

// 6845 registers 0-11: Hercules 720x348 graphics and 80x25 monochrome text.
inline constexpr std::array<uint8_t, 12> kHercGraphicsCrtcTable = {
    0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
inline constexpr std::array<uint8_t, 12> kMonoTextCrtcTable = {
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

// The viewer image from offset 0 to the start of the picture data (1DE0h bytes): jump,
// header and palette (zero, the builder fills them), texts, variables, keywords, the code
// area with the native tag that names `vun`, and the zeroed stack.
std::vector<uint8_t> viewer_image();

// The 64-byte MZ header of a picture file of `file_bytes` bytes.
std::array<uint8_t, kMzHeaderBytes> mz_header(uint32_t file_bytes);

}  // namespace vun
