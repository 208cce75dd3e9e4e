#include "viewer/main_flow.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/streams.h"
#include "viewer/blit.h"
#include "viewer/console.h"
#include "viewer/draw_state.h"
#include "viewer/fill.h"
#include "viewer/hardware.h"
#include "viewer/help.h"
#include "viewer/image.h"
#include "viewer/keys.h"
#include "viewer/load_picture.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/names.h"
#include "viewer/near_heap.h"
#include "viewer/options.h"
#include "viewer/palette.h"
#include "viewer/picture.h"
#include "viewer/picture_convert.h"
#include "viewer/picture_formats.h"
#include "viewer/replace_file.h"
#include "viewer/start_up.h"
#include "viewer/test_pattern.h"
#include "viewer/window_copy.h"

namespace vumex {

namespace {

constexpr uint16_t kScrollStep = 16;
constexpr uint8_t kDac256Block = 4, kDac16Block = 5;  // the palette types the keys adjust

// The state of one run of run_viewer.
struct Run {
  int16_t origin_x = 0;
  int16_t origin_y = 0;
  bool no_wait = false;
  bool has_origin() const { return origin_x != 0 || origin_y != 0; }
};

// The picture on the screen and its palette copies.
struct Shown {
  uint16_t picture = 0;
  uint16_t loaded = 0;   // the picture as read when `picture` is its copy in the mode's format, else 0
  uint16_t data = 0;     // the palette block's data when its type is 4 or 5, else 0
  uint16_t entries = 0;  // the entries copied, adjusted and sent: the block's, at most the mode's
  uint16_t block_entries = 0;  // all the block's entries, adjusted for writing
  uint16_t working = 0;  // the adjusted palette
  uint16_t saved = 0;
  int16_t last_x = int16_t(kForceRedraw);
  int16_t last_y = int16_t(kForceRedraw);
};

enum class Leave { next_picture, end_of_list };

uint16_t vector_entry(uint16_t vector, uint16_t index) {
  const uint8_t* slot = near_bytes(uint16_t(vector + 2 * index), 2);
  return uint16_t(slot[0] | slot[1] << 8);
}

// A message and the quoted name after the start-up screen is back; status 1.
[[noreturn]] void fail_with_name(const char* message, uint16_t name) {
  restore_start_screen();
  print_text(near_text(message));
  print_text(near_text(kQuoteOpenText));
  print_text(name);
  print_text(near_text(kQuoteCloseText));
  exit_program(1);
}

uint16_t read_options(uint16_t count, uint16_t vector, Run& run) {
  ViewerState& v = viewer_state();
  uint16_t i = 1;
  for (; i < count; ++i) {
    const uint16_t arg = vector_entry(vector, i);
    const char* text = near_string(arg);
    if (text[0] != '/' && text[0] != '-') break;
    switch (text[1]) {
      case 'd': {
        if (text[2] != ':') show_help();
        run.origin_x = parse_option_number(uint16_t(arg + 3));
        const char* comma = std::strchr(text + 3, ',');
        run.origin_y = comma ? parse_option_number(uint16_t(arg + (comma - text) + 1)) : 0;
        break;
      }
      case 'k':
        run.no_wait = true;
        break;
      case 'v': {
        if (text[2] != ':') show_help();
        uint16_t option = uint16_t(arg + 3);
        if (uint8_t(text[3]) < 'A') {
          // The short form "/v:vnum" is read as "l,,,vnum"; a text too long for its buffer
          // is no option.
          if (std::strlen(text + 3) > kShortVideoOptionText) show_help();
          char* buffer = zero_data().video_text;
          std::strcpy(buffer, kShortVideoPrefix);
          std::strcat(buffer, text + 3);
          option = near_offset(buffer);
        }
        v.forced_mode_letter = parse_video_option(option, v.video_option);
        v.mode_forced = 1;
        break;
      }
      default:
        show_help();
    }
  }
  return i;
}

// The /d origin as the window's lower left corner, kept on the screen.
void set_origin(const Run& run) {
  DrawState& d = draw_state();
  auto clamp = [](int16_t v, uint16_t top) { return v < 0 ? uint16_t(0) : uint16_t(v) > top ? top : uint16_t(v); };
  d.win_left = clamp(run.origin_x, d.scr_right);
  d.win_bottom = clamp(run.origin_y, d.scr_top);
}

void place_window(uint16_t picture, const Run& run, bool mode_changed) {
  DrawState& d = draw_state();
  Picture& p = picture_record(picture);
  const uint16_t old_right = d.win_right, old_top = d.win_top;
  if (!run.has_origin()) {
    d.win_left = d.scr_left;
    d.win_bottom = d.scr_bottom;
  }
  const uint32_t right = uint32_t(p.width) + d.win_left - 1, top = uint32_t(p.height) + d.win_bottom - 1;
  d.win_right = right > d.scr_right ? d.scr_right : uint16_t(right);
  d.win_top = top > d.scr_top ? d.scr_top : uint16_t(top);
  const uint16_t window_width = uint16_t(d.win_right - d.win_left + 1);
  const uint16_t window_height = uint16_t(d.win_top - d.win_bottom + 1);
  if (run.has_origin()) {
    p.scroll_x = p.scroll_y = 0;
  } else {
    // Centred, the middle of the picture showing.
    const uint16_t dx = uint16_t(uint16_t((d.scr_right - d.scr_left) - (d.win_right - d.win_left)) / 2);
    const uint16_t dy = uint16_t(uint16_t((d.scr_top - d.scr_bottom) - (d.win_top - d.win_bottom)) / 2);
    d.win_left = uint16_t(d.win_left + dx);
    d.win_right = uint16_t(d.win_right + dx);
    d.win_bottom = uint16_t(d.win_bottom + dy);
    d.win_top = uint16_t(d.win_top + dy);
    p.scroll_x = int16_t(uint16_t(p.width - window_width) / 2);
    p.scroll_y = int16_t(uint16_t(p.height - window_height) / 2);
  }
  if (!run.has_origin() && !mode_changed && !viewer_state().scaled_view &&
      (old_right > d.win_right || old_top > d.win_top))
    blank_screen();
}

void draw(const Shown& s) {
  if (!viewer_state().scaled_view) return draw_picture_window(s.picture);
  const Picture p = picture_record(s.picture);
  widen_window();
  const DrawState& d = draw_state();
  move_to(int16_t(d.win_left), int16_t(d.win_bottom));
  draw_scaled(s.picture, 0, 0, uint16_t(p.width - 1), uint16_t(p.height - 1), d.win_right, d.win_top);
  restore_window();
}

// The picture through the writer of its file type into its own file.
void write_picture_file(uint16_t picture) {
  PictureWriter writer = nullptr;
  switch (picture_file_type()) {
    case kFileBsave:
    case kFilePicOrClip:
      writer = write_pic_file;
      break;
    case kFilePcx:
      writer = write_pcx_file;
      break;
    case kFileGif:
      writer = write_gif_file;
      break;
    default:
      return;
  }
  replace_picture_file(near_offset(zero_data().name_buffer), writer, picture);
}

// 'w': the picture with the adjusted palette back into its file (in the scaled view the
// screen as it shows).
void write_back(Shown& s) {
  const ViewerState& v = viewer_state();
  const AdjustState& a = adjust_state();
  if (!s.data) return;
  if (a.contrast_value == kNeutralAdjust && a.brightness_value == kNeutralAdjust && !v.scaled_view) return;
  if (v.scaled_view) {
    widen_window();
    Picture& old = picture_record(s.picture);
    const uint16_t block = old.palette;
    old.palette = 0;
    picture_free(s.picture);
    if (s.loaded) picture_free(s.loaded);
    const DrawState& d = draw_state();
    s.picture = new_blank_picture_or_die(uint16_t(d.win_right - d.win_left + 1), uint16_t(d.win_top - d.win_bottom + 1));
    picture_record(s.picture).palette = block;
    capture_picture_window(s.picture);
    restore_window();
  }
  // In the normal view the picture goes back as it was read (its own depth, planes and
  // pixels), with the palette block and scroll offsets of the copy on the screen.
  uint16_t written = s.picture;
  if (s.loaded) {
    const Picture& shown = picture_record(s.picture);
    Picture& loaded = picture_record(s.loaded);
    loaded.palette = shown.palette;
    loaded.scroll_x = shown.scroll_x;
    loaded.scroll_y = shown.scroll_y;
    written = s.loaded;
  }
  // Every entry of the block adjusted, those the mode does not show too, where the palette
  // holds DAC values; in the modes of EGA levels the entries shown, as the screen has them.
  const uint16_t entries = v.palette_limit == kFullPaletteLimit ? s.block_entries : s.entries;
  const uint16_t bytes = uint16_t(3 * entries);
  uint8_t* data = near_bytes(s.data, bytes);
  uint8_t* working = near_bytes(s.working, bytes);
  std::memcpy(near_bytes(s.saved, bytes), data, bytes);
  std::memcpy(working, data, bytes);
  if (a.contrast_value != kNeutralAdjust || a.brightness_value != kNeutralAdjust)
    apply_contrast_brightness(data, working, entries);
  std::memcpy(data, working, bytes);
  write_picture_file(written);
  std::memcpy(data, near_bytes(s.saved, bytes), bytes);
  if (s.loaded) picture_record(s.loaded).palette = 0;
}

bool move_of(uint16_t key, int& dx, int& dy) {
  switch (key) {
    case kKeyHome: dx = -1, dy = 1; return true;
    case kKeyUp: dx = 0, dy = 1; return true;
    case kKeyPgUp: dx = 1, dy = 1; return true;
    case kKeyLeft: dx = -1, dy = 0; return true;
    case kKeyRight: dx = 1, dy = 0; return true;
    case kKeyEnd: dx = -1, dy = -1; return true;
    case kKeyDown: dx = 0, dy = -1; return true;
    case kKeyPgDn: dx = 1, dy = -1; return true;
    default: return false;
  }
}

// 16 pixels a step, kept inside the picture: below 0 becomes 0, past the last full window
// the last full window.
int16_t scrolled(int16_t scroll, int step, uint16_t size, uint16_t window) {
  int16_t v = int16_t(scroll + kScrollStep * step);
  if (v < 0) v = 0;
  if (uint16_t(size - v) < window) v = int16_t(size - window);
  return v;
}

Leave key_loop(Shown& s, const Run& run) {
  ViewerState& v = viewer_state();
  AdjustState& a = adjust_state();
  for (;;) {
    {
      const Picture p = picture_record(s.picture);
      if (p.scroll_x != s.last_x || p.scroll_y != s.last_y) draw(s);
    }
    if (run.no_wait) return key_waiting() && read_key() == kKeyEscape ? Leave::end_of_list : Leave::next_picture;
    if (s.data) {
      const uint16_t bytes = uint16_t(3 * s.entries);
      uint8_t* working = near_bytes(s.working, bytes);
      const uint8_t* data = near_bytes(s.data, bytes);
      std::memcpy(working, data, bytes);
      if (a.contrast_value != kNeutralAdjust || a.brightness_value != kNeutralAdjust)
        apply_contrast_brightness(data, working, s.entries);
      set_palette_entries(working, 0, s.entries);
    }
    Picture& p = picture_record(s.picture);
    s.last_x = p.scroll_x;
    s.last_y = p.scroll_y;
    const uint16_t key = read_key();
    int dx = 0, dy = 0;
    if (move_of(key, dx, dy) && !v.scaled_view) {
      const DrawState& d = draw_state();
      p.scroll_x = scrolled(p.scroll_x, dx, p.width, uint16_t(d.win_right - d.win_left + 1));
      p.scroll_y = scrolled(p.scroll_y, dy, p.height, uint16_t(d.win_top - d.win_bottom + 1));
      continue;
    }
    switch (lower_key(key)) {
      case kKeyBackspace:
        if (current_mode().colour_mask == 255) show_test_pattern();
        a.applied_contrast = a.applied_brightness = 0;
        s.last_x = s.last_y = int16_t(kForceRedraw);
        blank_screen();
        break;
      case kKeyTab:
        v.scaled_view ^= 1;
        s.last_x = s.last_y = int16_t(kForceRedraw);
        blank_screen();
        break;
      case kKeyReturn:
      case kKeySpace:
        return Leave::next_picture;
      case kKeyEscape:
        return Leave::end_of_list;
      case kKeyWrite:
        write_back(s);
        break;
      default:
        palette_key(key);
        break;
    }
  }
}

// The name into the name buffer (".pic" added when it has no dot) and the file opened,
// as name.gif on a second try.
crt::Stream* open_picture_file(uint16_t name) {
  const uint16_t length = near_string_length(name);
  const char* text = near_string(name);
  const bool dotted = std::memchr(text, '.', length) != nullptr;
  // A name the 80-byte buffer cannot hold is no file the viewer can open.
  if (length + (dotted ? 0u : 4u) + 1u > kNameBufferBytes) fail_with_name(kCannotOpenText, name);
  char* buffer = zero_data().name_buffer;
  std::memcpy(buffer, text, length + 1u);
  if (!dotted) std::strcpy(buffer + length, kPicExtension);
  crt::Stream* in = crt::fopen(buffer, "rb");
  if (!in && !dotted) {
    std::strcpy(buffer + length, kGifExtension);
    in = crt::fopen(buffer, "rb");
  }
  if (!in) fail_with_name(kCannotOpenText, near_offset(buffer));
  return in;
}

uint16_t picture_mode_letter(const Picture& p) {
  uint16_t letter = suggested_mode();
  if (letter == 0) letter = choose_mode_for_picture(p.bits_per_pixel, p.planes_minus_1);
  const HardwareFlags& h = hardware_flags();
  if (letter == 'L' && h.analog_display && (h.orchid_genoa || h.paradise || h.v7_bios)) letter = h.svga_512k ? 'S' : 'R';
  if (letter == 'L' && h.analog_display && h.enhanced_display) letter = 'W';
  return letter;
}

Leave show_file(uint16_t name, const Run& run) {
  const ViewerState& v = viewer_state();
  bool mode_changed = false;
  if (v.forced_mode_letter) {
    suggested_mode() = v.forced_mode_letter;
    mode_changed = set_picture_mode() != 0;
    set_origin(run);
  }
  crt::Stream* in = open_picture_file(name);
  const uint16_t buffer = near_offset(zero_data().name_buffer);
  Shown s;
  const uint16_t loaded = load_picture(uint16_t(crt::fileno(in)));
  if (loaded == 0) fail_with_name(load_result() == kLoadNoMemory ? kNoMemoryText : kNotValidText, buffer);
  crt::fclose(in);
  if (!v.forced_mode_letter) {
    suggested_mode() = picture_mode_letter(picture_record(loaded));
    mode_changed = set_picture_mode() != 0;
    set_origin(run);
  }
  s.picture = loaded;
  if (!in_mode_format(loaded)) {
    s.picture = copy_in_mode_format(loaded);
    if (s.picture == 0) fail_with_name(kNoMemoryText, buffer);
    s.loaded = loaded;
  }
  place_window(s.picture, run, mode_changed);
  apply_picture_palette(s.picture);

  const uint16_t block = picture_record(s.picture).palette;
  const uint8_t type = block ? palette_block_type(block) : 0;
  if ((type == kDac256Block || type == kDac16Block) && palette_block_usable_data(block)) {
    const uint16_t colours = uint16_t(current_mode().colour_mask + 1u);
    s.block_entries = uint16_t(palette_block_data_length(block) / 3);
    s.data = palette_block_data(block);
    s.entries = s.block_entries < colours ? s.block_entries : colours;
    const uint16_t copy_entries = s.block_entries > colours ? s.block_entries : colours;
    s.working = near_alloc_or_die(3u * copy_entries);
    s.saved = near_alloc_or_die(3u * copy_entries);
  }
  AdjustState& a = adjust_state();
  a.adjust_step = 0x100;
  a.contrast_value = a.brightness_value = kNeutralAdjust;

  const Leave leave = key_loop(s, run);
  near_release(s.saved);
  near_release(s.working);
  picture_free(s.picture);
  if (s.loaded) picture_free(s.loaded);
  return leave;
}

// The list from the first name on; true when ESC ended it.
void show_files(uint16_t count, uint16_t vector, uint16_t first, const Run& run) {
  for (uint16_t i = first; i < count; ++i)
    if (show_file(vector_entry(vector, i), run) == Leave::end_of_list) return;
}

// The mode the chooser shows in: the start-up mode, or, when the BIOS's mode had no letter,
// 80-column text (monochrome on monochrome equipment), set anew.
void enter_chooser_mode() {
  const uint16_t start = viewer_state().start_mode_letter;
  if (start != kNoStartLetter) return select_mode(start);
  const uint16_t text = hardware_flags().mono_equipment ? '2' : '1';
  set_video_mode_by_letter(text);
  select_mode(text);
}

[[noreturn]] void chooser_cycle(uint16_t count, uint16_t vector, const Run& run) {
  for (;;) {
    enter_chooser_mode();
    clear_screen(0);
    release_name_list();
    choose_pictures(count, vector);
    if (count == 0) show_help();
    if (count == 1) {
      // Nothing chosen: the end of the run.
      restore_start_screen();
      exit_program(0);
    }
    show_files(count, vector, 1, run);
    const uint16_t start = viewer_state().start_mode_letter;
    set_video_mode_by_letter(start);
    select_mode(start);
  }
}

}  // namespace

void run_viewer(uint16_t count, uint16_t vector) {
  detect_hardware();
  crt::setmode(1, crt::kModeBinary);
  expand_arguments(count, vector);
  ViewerState& v = viewer_state();
  v.start_mode_letter = mode_letter_from_bios();
  v.video_option = {};
  v.forced_mode_letter = 0;
  v.mode_forced = 0;
  v.palette_limit = kFullPaletteLimit;
  Run run;
  if (check_mode_requirements('L')) {
    v.mode_forced = 1;
    for (const uint16_t letter : {'G', 'B', 'A', 'H'}) {
      if (check_mode_requirements(letter) == 0) {
        v.forced_mode_letter = letter;
        break;
      }
    }
  }
  const uint16_t first = read_options(count, vector, run);

  if (v.start_mode_letter < 'A') print_line(near_text(kStartBlanksText));
  if (v.start_mode_letter != kNoStartLetter) {
    select_mode(v.start_mode_letter);
    v.palette_limit = is_ega_register_mode() ? kEgaLevelLimit : kFullPaletteLimit;
    const BiosCursor c = read_bios_cursor(0);
    v.start_cursor[0] = c.column;
    v.start_cursor[1] = c.row;
    v.start_cursor[2] = c.end_line;
    v.start_cursor[3] = c.start_line;
    if (is_text_letter(v.start_mode_letter)) {
      const DrawState& d = draw_state();
      move_to(int16_t(d.win_left), int16_t(d.win_bottom));
      v.start_screen = get_image(int16_t(d.win_right), int16_t(d.win_top));
    }
  }

  if (first == count) chooser_cycle(count, vector, run);
  show_files(count, vector, first, run);
  restore_start_screen();
  exit_program(0);
}

}  // namespace vumex
