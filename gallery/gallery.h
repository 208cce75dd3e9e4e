// The picture gallery: an introduction in text mode, a space wait, and a keyboard menu that
// starts the self-displaying pictures through the command interpreter.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace gallery {

// The texts as written in the source (UTF-8), turned into code page 437 bytes for the
// screen: é 82h, á A0h, í A1h, ó A2h, ú A3h, ö 94h, ü 81h (ö and ü stand for ő and ű).
std::string cp437(std::string_view utf8);

inline constexpr int kHeadingColumn = 30;
inline constexpr std::string_view kHeading = "Hey-Ho Guys!";
extern const std::array<std::string_view, 17> kIntroduction;
extern const std::array<std::string_view, 15> kMenuScreen;

struct GalleryKey {
  std::string_view key;
  std::string_view picture;  // empty: "q", the end
};
extern const std::array<GalleryKey, 13> gallery_key_table;

// The table entry for a key read from the keyboard, or nullptr when none matches.
const GalleryKey* find_gallery_key(std::string_view key);

void print_introduction();
void print_menu();
void run_picture_command(std::string_view picture);
int run_gallery();

}  // namespace gallery
