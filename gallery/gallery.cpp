/*
 * Shows a text introduction, waits for a space, then loops on a menu whose keys either start a
 * picture program or end the run. run_gallery drives the sequence; the print functions pass their
 * UTF-8 rows through cp437 just before writing them, so the tables stay readable in the source. A
 * key string goes through find_gallery_key, and the entry found decides between running a command
 * and returning. The tables are constant, so nothing is carried from one menu round to the next.
 */
#include "gallery/gallery.h"

#include "platform/runtime/command.h"
#include "platform/runtime/console.h"

namespace gallery {

namespace con = pc::console;

// Each table letter takes two bytes in UTF-8 and becomes one byte, so "kép" goes in as four bytes
// and comes out as three. Column positions therefore have to be judged on the converted text.
std::string cp437(std::string_view utf8) {
  struct Letter {
    std::string_view utf8;
    char code;
  };
  static constexpr Letter kLetters[] = {
      {"é", '\x82'}, {"á", '\xA0'}, {"í", '\xA1'}, {"ó", '\xA2'},
      {"ú", '\xA3'}, {"ö", '\x94'}, {"ü", '\x81'},
  };
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    bool found = false;
    for (const Letter& l : kLetters) {
      // substr shortens its result at the end of the text, so a lone trailing lead byte compares
      // unequal instead of reading past the end.
      if (utf8.substr(i, l.utf8.size()) == l.utf8) {
        out += l.code;
        i += l.utf8.size();
        found = true;
        break;
      }
    }
    // Anything outside the table is copied byte by byte, which also guarantees that i advances in
    // each round.
    if (!found) out += utf8[i++];
  }
  return out;
}

const std::array<std::string_view, 17> kIntroduction = {
    "Most pedig következzen néhány kép, amit legutóbb Amigás haveromnál vettem",
    "fel és most aa minap ráértem, olyannyira, hogy át is konvertáltam öket! ",
    "(Ugye mit csináljon az ember így érettségi elött...) Remélem tetszenek majd",
    "de ha nem az sem baj.. Egyébként a GURU nevezetü lemezmagazinban voltak,",
    "szinte mindegyik föcím! Köszönet érte az alkotóknak! Remélem nem pipulnak",
    "be érte nagyon... Ha sajnálták volna a GURU-s képeiket, akkor egy komolyabb",
    "védelmet raktak volna rá, és nem egy olyat, amit egy ovodás is hobbiból   ",
    "leszed!!                                                    ",
    "Persze ez kevés lett volna, ezért betettem még egy-két saját 'lopású'",
    "picture-t, hátha még nem láttátok öket, és a képet látva megjön a kedv",
    "a program beszerzéséhez!! ",
    "Ha van otthon valami jó képetek (elsösorban saját!!), akkor légyszives",
    "küldjétek el nekem, és bekerül a következö számba!!",
    "Remélem a VORKAL NEWS #5-ben, már a PC-s felhasználótábor jobbnál jobb",
    "alkotásaiban gyönyörködhetsz! Ez rajtad is áll!!!",
    " ",
    "              Kérlek telepedj rá a SPACE nevezetü kitüremkedésre!",
};

// Nothing in the code ties these rows to gallery_key_table, so a picture that is added or moved
// needs a change in both.
const std::array<std::string_view, 15> kMenuScreen = {
    "",
    "   Select picture :",
    "               1. GURU 1. évfolyam 1. szám (AMIGA)",
    "               2. GURU 2. évfolyam 1. szám (AMIGA)",
    "               3. UTOPIA game              (AMIGA)",
    "               4. GURU 2. évfolyam 2. szám (AMIGA)",
    "               5. GURU 2. évfolyam 3. szám (AMIGA)",
    "               6. GURU 2. évfolyam 4. szám (AMIGA)",
    "               7. GURU 2. évfolyam 7. szám (AMIGA)",
    "               8. KLAX game                (PC)",
    "               9. CENTERFOLD SQUARES       (PC)",
    "               0. PRO TENIS TOUR 2         (PC)",
    "               A. PRO TENIS TOUR 2         (PC)",
    "               B. KLAX Level 2.            (PC)",
    "               Q. Exit to DOS",
};

// Compared in this order, exactly and case-sensitively. The two PRO TENIS TOUR 2 entries
// pair crosswise with the file numbers: "0" starts vun11, "a" starts vun10.
const std::array<GalleryKey, 13> gallery_key_table = {{
    {"q", ""},
    {"1", "vun1.exe"},
    {"2", "vun2.exe"},
    {"3", "vun3.exe"},
    {"4", "vun4.exe"},
    {"5", "vun5.exe"},
    {"6", "vun6.exe"},
    {"7", "vun7.exe"},
    {"8", "vun8.exe"},
    {"9", "vun9.exe"},
    {"0", "vun11.exe"},
    {"a", "vun10.exe"},
    {"b", "vun12.exe"},
}};

// The whole string has to match, so "1q" finds nothing although it begins with a valid key. The
// pointer refers to the constant table and stays valid.
const GalleryKey* find_gallery_key(std::string_view key) {
  for (const GalleryKey& entry : gallery_key_table)
    if (entry.key == key) return &entry;
  return nullptr;
}

void print_introduction() {
  // Columns count from 1: column 30 puts 29 blanks before the heading.
  con::tab_to_column(kHeadingColumn);
  con::write_line(kHeading);
  for (std::string_view row : kIntroduction) con::write_line(cp437(row));
}

void print_menu() {
  con::clear_screen();
  for (std::string_view row : kMenuScreen) con::write_line(cp437(row));
}

// The second argument is the place named in a runtime error report, as in "Runtime error 5 at
// run_picture_command".
void run_picture_command(std::string_view picture) { pc::runtime::run_command(picture, "run_picture_command"); }

int run_gallery() {
  con::start_console();
  // The start-up pause: an empty counting loop, as long as the machine is slow.
  volatile float count = 1;
  while (count <= 500) count = count + 1;
  con::select_text_screen();
  con::clear_screen();
  print_introduction();
  // Other keys are read and dropped here, so they cannot reach the menu later.
  while (con::read_key_string() != " ") {
  }
  for (;;) {
    print_menu();
    const GalleryKey* entry = nullptr;
    // An unmatched key only repeats the read; the menu is not drawn again for it.
    while (!(entry = find_gallery_key(con::read_key_string()))) {
    }
    // An empty picture marks the end entry, so this test must come before the command is run.
    if (entry->picture.empty()) {
      con::clear_screen();
      return 0;
    }
    run_picture_command(entry->picture);
  }
}

}  // namespace gallery
