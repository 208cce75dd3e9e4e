// The play list: one ItemRecord per named file in a circular doubly linked list through a
// sentinel that is never played, the parser of the file names given to the player, and the
// drive and directory operations every item relies on.
#pragma once
#include <cstdint>

namespace play {

// ItemFlags.
inline constexpr uint8_t kItemCycling = 0x01;  // colour cycling for this item
inline constexpr uint8_t kItemWait = 0x02;     // wait for a key or button after it
inline constexpr uint8_t kItemBlank = 0x04;    // black palette while the first picture goes up
inline constexpr uint8_t kItemPreload = 0x08;  // fill every page buffer before playing
inline constexpr uint8_t kPendingFlagsAtStart = kItemCycling | kItemBlank;

enum ItemType : uint16_t {
  kTypeAnm = 0,  // also every extension not in the table
  kTypeBbm = 1,
  kTypePcx = 2,
  kTypeLbm = 3,
  kTypePcc = 4,
  kTypeAbm = 5,  // refused
};
inline constexpr int kExtensionCount = 6;
extern const char* const extension_table[kExtensionCount];

inline constexpr int kItemTextBytes = 84;
inline constexpr int kNameChars = 8;
inline constexpr int kExtensionChars = 3;
// x:\ + 63 directory characters + \ and the NUL.
inline constexpr int kDirectoryTextBytes = 68;

// One entry of the play list, from the near heap; references are near pointers.
struct ItemRecord {
  int16_t loop = 0;       // animations: passes (negative: without end); pictures: negative = until input
  uint16_t rate = 0;      // frames per second, 0 = the file's own
  int16_t time = 0;       // viewing time in seconds, 0 = no limit
  uint8_t flags = 0;      // ItemFlags
  uint16_t type = 0;      // index in the extension table
  // Three NUL-terminated strings: the directory as x:\dir\ (lower case), the name (at most
  // 8 characters), the extension (at most 3).
  char text[kItemTextBytes] = {};
  uint16_t name = 0;      // near reference into text
  uint16_t extension = 0; // near reference into text
  uint16_t next = 0;
  uint16_t previous = 0;
};

struct PlayListState {
  ItemRecord sentinel;               // next: the head, previous: the tail; flags bit 1: wait first
  int16_t sequence_count = 1;        // passes still to play; negative: without end
  int16_t default_time = 1;          // seconds a picture gets without a time of its own
  uint16_t default_rate = 0;
  uint16_t current_item = 0;         // near reference; the sentinel before the first item
  char start_directory[kDirectoryTextBytes] = {};
  uint8_t has_mouse = 0;
};

// Near references and the records they name.
uint16_t sentinel_ref();
ItemRecord& item_at(uint16_t ref);   // the sentinel for a reference that names no record
ItemRecord& current_item();
uint16_t head_ref();
uint16_t tail_ref();
const char* item_name(const ItemRecord& item);
const char* item_extension(const ItemRecord& item);
// The item's file in its directory: name "." extension, the dot also before an empty
// extension. `buffer` holds kItemFileBytes.
inline constexpr int kItemFileBytes = kNameChars + 1 + kExtensionChars + 1;
void item_file_name(const ItemRecord& item, char* buffer);

void make_list_empty();
// Splits a file name as given (drive, directories, name) into the item's directory, name,
// extension and type, or ends the run with "invalid path: " or the Animbrush refusal. The current drive and directory
// are as before afterwards.
void parse_file_spec(const char* file_spec, ItemRecord& item);
// Creates, fills and appends an item; it becomes current_item.
void add_item(const char* file_spec, int16_t loop, uint16_t rate, int16_t time, uint8_t flags);
// Frees every item; the list is empty and current_item the sentinel afterwards.
void free_items();
uint8_t map_single_floppy(uint8_t drive);
// The current drive and directory as x:\dir\ in lower case (at least kDirectoryTextBytes).
void get_current_dir(char* buffer);
// Makes the drive and directory of such a text current; false on failure, when the text is
// left without its final backslash.
bool change_to_dir(char* text);

}  // namespace play
