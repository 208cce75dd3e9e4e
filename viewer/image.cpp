/*
 * Translates between 16-bit offsets in the data segment and host pointers, on top of the crt
 * functions. Texts are found through an offset table built at compile time, records and strings
 * through bounds-checked views. Lookups answer 0 when they find nothing, while a record or string
 * that must exist ends the machine through bad_near_pointer.
 */
#include "viewer/image.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/machine/cpu.h"

namespace vumex {

namespace {

// Must walk kDosTexts in the order make_text_pool does, counting each NUL: texts of 3 and 5
// characters put the third one at offset 10.
constexpr std::array<uint16_t, kDosTextCount> make_text_offsets() {
  std::array<uint16_t, kDosTextCount> offsets{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < kDosTextCount; ++i) {
    offsets[i] = uint16_t(at);
    at += std::char_traits<char>::length(kDosTexts[i]) + 1;
  }
  return offsets;
}
constexpr std::array<uint16_t, kDosTextCount> kTextOffsets = make_text_offsets();

}  // namespace

void bad_near_pointer(uint16_t offset, uint32_t count) {
  std::fprintf(stderr, "vumex: near pointer %04X (%u bytes) outside the data segment\n", unsigned(offset),
               unsigned(count));
  pc::machine().end_machine(125);
}

uint16_t near_text(const char* text) {
  if (!text) return 0;
  auto at = [](std::size_t i) { return uint16_t(kLayout.program_data + offsetof(InitialisedData, texts) + kTextOffsets[i]); };
  // Addresses are tried over the whole table first, so the slower content comparison runs only for
  // a pointer that is not in it.
  for (std::size_t i = 0; i < kDosTextCount; ++i)
    if (kDosTexts[i] == text) return at(i);
  for (std::size_t i = 0; i < kDosTextCount; ++i)
    if (std::strcmp(kDosTexts[i], text) == 0) return at(i);
  return 0;
}

InitialisedData& initialised_data() { return near_record<InitialisedData>(kLayout.program_data); }
ZeroData& zero_data() { return near_record<ZeroData>(kLayout.bss); }

void clear_zero_data() {
  uint8_t* area = near_bytes(kLayout.bss, kZeroDataBytes);
  if (!area) bad_near_pointer(kLayout.bss, kZeroDataBytes);
  std::memset(area, 0, kZeroDataBytes);
}

uint8_t* near_bytes(uint16_t offset, uint32_t count) { return crt::near_bytes(offset, count); }

uint16_t near_offset(const void* host) {
  uint16_t offset = 0;
  // One byte in the near area is enough here; 0 also stands for a pointer that crt::near_offset
  // rejects.
  if (!crt::near_offset(host, 1, offset)) return 0;
  return offset;
}

uint16_t data_segment() { return crt::data_segment(); }

uint16_t near_string_length(uint16_t offset) {
  const uint32_t top = crt::near_top();
  if (offset >= top) return 0;
  const uint8_t* text = crt::near_bytes(offset, top - offset);
  if (!text) return 0;
  // Without a NUL before the top of the near area, the length is all the bytes up to the top.
  const void* end = std::memchr(text, 0, top - offset);
  return uint16_t(end ? static_cast<const uint8_t*>(end) - text : top - offset);
}

char* near_string(uint16_t offset) {
  // The extra byte is the NUL. If none comes before the top, the request reaches one byte too far,
  // near_bytes gives null and the machine ends.
  uint8_t* text = near_bytes(offset, near_string_length(offset) + 1u);
  if (!text) bad_near_pointer(offset, 1);
  return reinterpret_cast<char*>(text);
}

}  // namespace vumex
