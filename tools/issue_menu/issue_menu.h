// The menus' part of the sample issue: what each file holds, built in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace issue_menu {

struct Article {
  const char* file;
  std::string bytes;  // code page 437, CR LF line ends, Ctrl-Z at the end
};

// The 32 articles named in the menus' click tables.
std::vector<Article> articles();
// UTF-8 text (Hungarian letters included) in code page 437; ő and ű become ö and ü.
std::string to_cp437(const std::string& utf8);

// 16192-byte CGA screen dumps: the 320x200 four-colour title and the 640x200 background.
std::string title_screen_dump();
std::string background_screen_dump();
// The 640x350 16-colour menu picture with its labels painted into the EGA click cells.
std::string menu_picture_pcx();
// The colour indices of that picture, row by row (640 x 350), for checks.
std::vector<uint8_t> menu_picture_pixels();

}  // namespace issue_menu
