/*
 * Keeps the items to be played as a circular doubly linked list, whose links are 16-bit near
 * references and whose sentinel lies in the player data, standing before the head and behind the
 * tail. make_list_empty closes the ring on the sentinel; add_item then allocates a record, has
 * parse_file_spec fill in its text and type, settles its playing values and appends it. Parsing
 * works by really changing the DOS drive and directory and reading the result back, then returning
 * to where it began. Playback later uses change_to_dir and item_file_name to reach the same file.
 */
#include "player/play_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/heap.h"
#include "player/dos_services.h"
#include "player/failures.h"
#include "player/options.h"
#include "player/player_data.h"

namespace play {

// An entry's index is stored as the item's type, so the order must agree with the kType constants.
const char* const extension_table[kExtensionCount] = {"ANM", "BBM", "PCX", "LBM", "PCC", "ABM"};

namespace {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kEquipmentByte = 0x0010;
constexpr uint8_t kEquipmentDiskettes = 0x01;
constexpr uint8_t kEquipmentDiskettesMoreThanOne = 0xC0;
constexpr uint16_t kSingleDriveSegment = 0x0050;  // 0050:0004: which drive the single one stands for
constexpr uint16_t kSingleDriveByte = 0x0004;
constexpr uint8_t kDriveA = 0;
constexpr uint8_t kDriveB = 1;
constexpr char kDefaultExtension[] = "ANM";

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

PlayListState& list() { return player_data().play_list; }

// The string of an item's text that a near reference names; "" when it names none of it.
const char* text_at(const ItemRecord& item, uint16_t ref) {
  // The reference is checked against this item's own text; the upper bound is computed wider than
  // 16 bits, so it cannot wrap.
  const uint16_t text = near_ref(item.text, sizeof item.text);
  if (ref == 0 || text == 0 || ref < text || ref >= text + kItemTextBytes) return "";
  return item.text + (ref - text);
}

}  // namespace

uint16_t sentinel_ref() { return near_ref(&list().sentinel, sizeof(ItemRecord)); }

// A reference that near_record does not resolve yields the sentinel, so callers get a record in
// every case.
ItemRecord& item_at(uint16_t ref) {
  ItemRecord* item = near_record<ItemRecord>(ref);
  return item ? *item : list().sentinel;
}

ItemRecord& current_item() { return item_at(list().current_item); }
uint16_t head_ref() { return list().sentinel.next; }
uint16_t tail_ref() { return list().sentinel.previous; }
const char* item_name(const ItemRecord& item) { return text_at(item, item.name); }
const char* item_extension(const ItemRecord& item) { return text_at(item, item.extension); }

// Gives no directory, so the item's own must be current before the file is opened.
void item_file_name(const ItemRecord& item, char* buffer) {
  std::snprintf(buffer, kItemFileBytes, "%s.%s", item_name(item), item_extension(item));
}

void make_list_empty() {
  PlayListState& l = list();
  l.sentinel.next = l.sentinel.previous = sentinel_ref();
  l.current_item = sentinel_ref();
}

void get_current_dir(char* buffer) {
  const uint8_t drive = get_drive();
  char directory[kDirectoryBytes];
  get_directory(0, directory);
  size_t at = 0;
  buffer[at++] = char('a' + drive);
  buffer[at++] = ':';
  buffer[at++] = '\\';
  // Stopping two bytes short leaves room for the closing backslash and the zero.
  for (const char* c = directory; *c && at < kDirectoryTextBytes - 2; ++c) buffer[at++] = *c;
  // In the root the text is already "c:\" and gets no second backslash.
  if (buffer[at - 1] != '\\') buffer[at++] = '\\';
  buffer[at] = 0;
  for (size_t i = 0; i < at; ++i) buffer[i] = lower(buffer[i]);
}

bool change_to_dir(char* text) {
  const size_t length = std::strlen(text);
  if (length < 3 || text[0] < 'a' || text[0] > 'z') return false;
  const uint8_t drive = uint8_t(text[0] - 'a');
  // select_drive gives the number of drives: c: is 2 and needs at least 3.
  if (drive >= select_drive(drive)) return false;
  // The trailing backslash is cut for the call, and stays cut when it fails.
  const char last = text[length - 1];
  text[length - 1] = 0;
  // "c:\games\" becomes "\games"; "c:\" is cut to "c:", which leaves nothing after the colon, so
  // the root is named outright.
  const char* directory = text[2] ? text + 2 : "\\";
  if (change_directory(directory) != 0) return false;
  text[length - 1] = last;
  return true;
}

uint8_t map_single_floppy(uint8_t drive) {
  const uint8_t equipment = pc::peek8(kBiosDataSegment, kEquipmentByte);
  // Only a machine with diskettes and both count bits clear, which means a single drive, goes on
  // to the mapping.
  if (!(equipment & kEquipmentDiskettes) || (equipment & kEquipmentDiskettesMoreThanOne)) return drive;
  const uint8_t stands_for = pc::peek8(kSingleDriveSegment, kSingleDriveByte);
  if (drive == kDriveA && stands_for == kDriveB) return kDriveB;
  if (drive == kDriveB && stands_for == kDriveA) return kDriveA;
  return drive;
}

void parse_file_spec(const char* file_spec, ItemRecord& item) {
  char kept[kDirectoryTextBytes];
  get_current_dir(kept);

  const char* rest = file_spec;
  if (is_letter(file_spec[0]) && file_spec[1] == ':') {
    const uint8_t drive = uint8_t(lower(file_spec[0]) - 'a');
    // DOS ignores a select of a drive that is not there: the drive must then be current.
    if (drive >= select_drive(drive) || get_drive() != drive) fail_invalid_path(file_spec);
    rest += 2;
  }

  const char* name = rest;
  for (const char* c = rest; *c; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  if (name > rest) {
    char directory[sizeof player_data().dos.path];
    // The separator is left out; "\a.anm" gives length 0, which stands for the root.
    const size_t length = size_t(name - rest - 1);
    if (length >= sizeof directory) fail_invalid_path(file_spec);
    std::memcpy(directory, rest, length);
    directory[length] = 0;
    if (change_directory(length ? directory : "\\") != 0) fail_invalid_path(file_spec);
  }

  get_current_dir(item.text);
  item.text[0] = char('a' + map_single_floppy(uint8_t(item.text[0] - 'a')));

  size_t at = std::strlen(item.text) + 1;
  item.name = near_ref(item.text + at);
  const char* c = name;
  size_t n = 0;
  // Characters beyond kNameChars are dropped, but the scan still runs on to the first dot to find
  // the extension.
  for (; *c && *c != '.'; ++c)
    if (n < kNameChars) item.text[at + n++] = *c;
  item.text[at + n] = 0;
  at += n + 1;

  item.extension = near_ref(item.text + at);
  // The default is for a name without a dot; "a." keeps an empty extension.
  const char* extension = *c == '.' ? c + 1 : kDefaultExtension;
  for (n = 0; n < kExtensionChars && extension[n]; ++n) item.text[at++] = extension[n];
  item.text[at] = 0;

  item.type = kTypeAnm;  // also for an extension not in the table
  for (uint16_t t = 0; t < kExtensionCount; ++t)
    if (same_word(item_extension(item), extension_table[t])) {
      item.type = t;
      break;
    }
  if (item.type == kTypeAbm) fail_animbrush();

  // Without this, the next relative file name would be resolved from this item's directory.
  change_to_dir(kept);
}

void add_item(const char* file_spec, int16_t loop, uint16_t rate, int16_t time, uint8_t flags) {
  void* block = crt::malloc(sizeof(ItemRecord));
  if (!block) fail_out_of_memory();
  ItemRecord& item = *new (block) ItemRecord{};
  parse_file_spec(file_spec, item);
  PlayListState& l = list();
  if (item.type == kTypeAnm) {
    if (loop == 0) loop = time != 0 ? -1 : 1;  // a time ends it, else one pass
  } else {
    // The default comes first, so that a negative loop still overrides it with 0, which the view
    // timer takes as no limit.
    if (time == 0) time = l.default_time;
    if (loop < 0) time = 0;  // shown until input
  }
  if (rate == 0) rate = l.default_rate;
  item.loop = loop;
  item.rate = rate;
  item.time = time;
  item.flags = flags;
  const uint16_t ref = near_ref(&item, sizeof item);
  // The old tail must be read before the sentinel's link moves to the new item. In an empty list
  // that tail is the sentinel itself, so the same steps also set the head.
  item.previous = tail_ref();
  item.next = sentinel_ref();
  item_at(tail_ref()).next = ref;
  l.sentinel.previous = ref;
  l.current_item = ref;
}

void free_items() {
  const uint16_t sentinel = sentinel_ref();
  // Every record is visited once; a damaged chain cannot keep the walk going.
  uint16_t ref = head_ref();
  for (uint32_t guard = 0; ref != sentinel && guard < 0x10000; ++guard) {
    ItemRecord* item = near_record<ItemRecord>(ref);
    if (!item) break;
    // The link is read before the record that holds it is freed.
    const uint16_t next = item->next;
    crt::free(item);
    ref = next;
  }
  // The items are gone: nothing may still name one of them.
  make_list_empty();
}

}  // namespace play
