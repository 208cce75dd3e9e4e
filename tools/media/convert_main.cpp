// media_convert FORMAT OUT IN.png [IN.png …] [option …]: writes a picture or animation file
// from palette PNGs, for fixtures made by hand.
//   pic    bits=N planes=N mode=L raw    (an 8-bit picture carries its 256 colours)
//   clip   bits=N planes=N compressed
//   bsave  screen=A|E|O|B|H|L packed
//   pcx    bits=N planes=N
//   gif    colours=N interlaced
//   ilbm   planes=N raw         pbm   raw
//   anm    rate=N loop          (320x200 frames, one PNG each)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "tools/media/anm_writer.h"
#include "tools/media/bsave_writer.h"
#include "tools/media/clip_writer.h"
#include "tools/media/gif_writer.h"
#include "tools/media/iff_writer.h"
#include "tools/media/pcx_writer.h"
#include "tools/media/pic_writer.h"

namespace {

// Returns 1, so that main can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "media_convert: %s\n", message.c_str());
  return 1;
}

}  // namespace

// Sorts the arguments into pictures and options, builds the whole file in memory by format, and
// writes it last. The exit status is 2 for too few arguments, 1 for a failure reported through
// fail, 0 for success.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: media_convert pic|clip|bsave|pcx|gif|ilbm|pbm|anm OUT IN.png [IN.png ...] [name=value|flag ...]\n");
    return 2;
  }
  const std::string format = argv[1];
  std::vector<media::IndexedImage> images;
  std::map<std::string, std::string> options;
  for (int i = 3; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    // The text .png anywhere in an argument makes it a picture, so pictures and options may be
    // mixed in any order.
    if (std::strstr(argv[i], ".png")) {
      std::string error;
      images.emplace_back();
      if (!picture_builder::read_indexed_png(argv[i], images.back(), error)) return fail(error);
    } else {
      // The name ends at the first equals sign; a bare flag gets the value 1, and a repeated name
      // keeps its last value.
      options[equals ? std::string(argv[i], size_t(equals - argv[i])) : std::string(argv[i])] = equals ? equals + 1 : "1";
    }
  }
  if (images.empty()) return fail("no picture given");
  // The fallback serves a missing option only; text that is no number gives 0 through atoi.
  auto number = [&](const char* name, int fallback) { return options.count(name) ? std::atoi(options[name].c_str()) : fallback; };
  const media::IndexedImage& image = images.front();
  media::Bytes file;
  // Serves the writers that fail with just an empty file; the GIF and ANM writers are handed the
  // string for a message of their own.
  std::string error = "cannot write " + format + " with these options";
  if (format == "pic") {
    const int bits = number("bits", 8), planes = number("planes", 1);
    media::PicOptions pic = {.mode_letter = uint8_t(options.count("mode") ? options["mode"][0] : 0), .raw = options.count("raw") > 0};
    // Only at eight bits a pixel, such as 4 bits × 2 planes, does the file get the picture's
    // palette.
    if (bits * planes == 8) pic.palette_type = 4, pic.palette_data = media::dac_palette(image, 256);
    file = media::write_pic(media::planar_picture(image, bits, planes), pic);
  } else if (format == "clip") {
    file = media::write_clip(media::planar_picture(image, number("bits", 8), number("planes", 1)),
                             {.compressed = options.count("compressed") > 0});
  } else if (format == "bsave") {
    const media::BsaveScreen* screen = media::bsave_screen(options.count("screen") ? options["screen"][0] : 'L');
    if (!screen) return fail("screen must be A, E, O, B, H or L");
    // Flags count by being present: packed=0 packs as well.
    file = media::write_bsave(media::bsave_screen_data(image, *screen), {.packed = options.count("packed") > 0});
  } else if (format == "pcx") {
    file = media::write_pcx(image, {.bits = number("bits", 8), .planes = number("planes", 1)});
  } else if (format == "gif") {
    const media::GifOptions gif = {.colours = number("colours", 256), .interlaced = options.count("interlaced") > 0};
    if (!media::write_gif(image, gif, file, error)) file.clear();
  } else if (format == "ilbm" || format == "pbm") {
    file = media::write_iff(image, {.pbm = format == "pbm", .planes = number("planes", 8), .compress = options.count("raw") == 0});
  } else if (format == "anm") {
    std::vector<media::Bytes> frames;
    for (const media::IndexedImage& frame : images) {
      // At one byte a pixel this makes 320 × 200 = 64000 bytes, the size animation_from_frames
      // expects of a frame.
      if (frame.width != 320 || frame.height != 200) return fail("animation frames must be 320x200");
      frames.push_back(frame.pixels);
    }
    // The palette comes from the first picture; those of later frames are not used, so all should
    // share one.
    const media::AnmFile anm = media::animation_from_frames(frames, image.palette, uint16_t(number("rate", 10)), options.count("loop") > 0);
    if (!media::write_anm(anm, file, error)) file.clear();
  } else {
    return fail("unknown format " + format);
  }
  // Checked before the output is opened, so a failed conversion does not truncate an existing
  // file.
  if (file.empty()) return fail(error);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
