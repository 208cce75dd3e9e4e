#include "viewer/names.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "viewer/image.h"
#include "viewer/options.h"
#include "viewer/near_heap.h"
#include "viewer/start_screen.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint16_t kDtaName = 0x1E;
constexpr uint16_t kDtaNameBytes = 13;

uint16_t argument(uint16_t vector, uint16_t index) {
  const uint8_t* slot = near_bytes(uint16_t(vector + 2 * index), 2);
  return uint16_t(slot[0] | slot[1] << 8);
}

bool has_wildcard(const char* text) { return std::strpbrk(text, "?*") != nullptr; }

// Where the digits at the end of the text start, when a '+' stands right before them.
const char* repetition_digits(const char* text) {
  const std::size_t length = std::strlen(text);
  std::size_t first = length;
  while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9') --first;
  if (first == length || first == 0 || text[first - 1] != '+') return nullptr;
  return text + first;
}

// DOS find first (attribute 0: ordinary files) and find next over the pattern in the
// wildcard buffer; each match, lowered, after the pattern's folder part. A match that does
// not fit the 80-byte buffer is left out.
void add_matches(const char* pattern) {
  const std::size_t length = std::strlen(pattern);
  if (length >= kWildcardBufferBytes) return;  // the pattern itself does not fit
  char* buffer = zero_data().wildcard;
  std::memcpy(buffer, pattern, length + 1);
  const char* cut = std::strrchr(buffer, '\\');
  if (!cut) cut = std::strrchr(buffer, '/');
  if (!cut) cut = std::strrchr(buffer, ':');
  const std::size_t folder = cut ? std::size_t(cut - buffer) + 1 : 0;

  pc::Regs r;
  r.ax = 0x2F00;
  pc::intr(0x21, r);
  const uint16_t dta_segment = r.es, dta_offset = r.bx;

  r = {};
  r.ax = 0x4E00;
  r.cx = 0;
  r.ds = data_segment();
  r.dx = near_offset(buffer);
  for (uint16_t error = crt::dos_call(r); error == 0;) {
    char name[kDtaNameBytes + 1] = {};
    for (uint16_t i = 0; i < kDtaNameBytes; ++i) {
      const char c = char(pc::peek8(dta_segment, uint16_t(dta_offset + kDtaName + i)));
      name[i] = c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
      if (c == 0) break;
    }
    const std::size_t name_length = std::strlen(name);
    if (folder + name_length < kWildcardBufferBytes) {
      std::memcpy(buffer + folder, name, name_length + 1);
      add_name(near_offset(buffer));
    }
    r = {};
    r.ax = 0x4F00;
    error = crt::dos_call(r);
  }
  crt::set_doserrno(0);
}

}  // namespace

NameList& name_list() { return zero_data().names; }
ChooserState& chooser_state() { return initialised_data().chooser; }

void add_name(uint16_t text) {
  NameList& list = name_list();
  const uint16_t length = near_string_length(text);
  if (list.name_count >= kMaxNames || uint32_t(list.text_next) + length + 1 > list.text_end) {
    restore_start_screen();  // only the chooser's expansion has changed the screen by now
    abort_message(near_text(kTooManyParametersText));
  }
  uint8_t* slot = near_bytes(uint16_t(list.name_pointers + 2 * list.name_count), 2);
  slot[0] = uint8_t(list.text_next);
  slot[1] = uint8_t(list.text_next >> 8);
  std::memmove(near_bytes(list.text_next, length + 1u), near_bytes(text, length + 1u), length + 1u);
  list.text_next = uint16_t(list.text_next + length + 1);
  ++list.name_count;
}

void increment_name(uint16_t text) {
  const uint16_t length = near_string_length(text);
  char* c = near_string(text);
  for (uint16_t i = length; i-- > 0;) {
    if (c[i] >= '0' && c[i] < '9') {
      ++c[i];
      return;
    }
    if (c[i] == '9') c[i] = '0';
  }
}

void expand_arguments(uint16_t& count, uint16_t& vector) {
  NameList& list = name_list();
  // Less than the reserve free leaves an empty text area, and the first name fails.
  const uint16_t free = near_free_space();
  const uint16_t text_bytes = free > kNameSpaceReserve ? uint16_t(free - kNameSpaceReserve) : 0;
  list.text_start = near_alloc_or_die(text_bytes);
  list.text_end = uint16_t(list.text_start + text_bytes);
  list.text_next = list.text_start;
  list.name_pointers = near_alloc_or_die(2u * kMaxNames);
  list.name_count = 0;

  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t arg = argument(vector, i);
    char* text = near_string(arg);
    // Options are taken as they stand ("/d:20,+30" is no repetition).
    const bool option = text[0] == '/' || text[0] == '-';
    if (!option && has_wildcard(text)) {
      add_matches(text);
      continue;
    }
    const char* digits = option ? nullptr : repetition_digits(text);
    if (!digits) {
      add_name(arg);
      continue;
    }
    const uint16_t times = uint16_t(parse_option_number(uint16_t(arg + (digits - text))));
    text[digits - text - 1] = 0;  // cut at the '+'
    add_name(arg);
    for (uint16_t n = uint16_t(times - 1); n != 0; --n) {
      increment_name(arg);
      add_name(arg);
    }
  }

  near_shrink(list.text_start, uint16_t(list.text_next - list.text_start));
  list.text_end = list.text_next;
  uint16_t array = near_realloc(list.name_pointers, uint16_t(2 * list.name_count));
  if (array == 0) array = near_alloc_or_die(2u * list.name_count);  // not reached: a shrink fits
  list.name_pointers = array;
  count = list.name_count;
  vector = list.name_pointers;
}

void release_name_list() {
  NameList& list = name_list();
  near_release(list.text_start);
  near_release(list.name_pointers);
  list.name_count = 0;
}

}  // namespace vumex
