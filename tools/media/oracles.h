// Independent decoders for tests: giflib in process, netpbm and ffmpeg as programs, and
// readers of what they give back. Tests of any folder may link this (library media_oracles).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace media::oracles {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  bool write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string dir_;
};

// Runs a shell command; its standard output, and its exit status in `status`.
std::string run(const std::string& command, int* status = nullptr);
bool have_program(const std::string& name);
Bytes read_bytes(const std::string& path);

// A binary netpbm picture (P5 grey or P6 colour, maxval up to 255).
struct Pnm {
  int width = 0, height = 0, channels = 0;
  Bytes samples;
  uint32_t rgb(int x, int y) const;  // 0xRRGGBB (grey repeated)
};
bool parse_pnm(const std::string& bytes, Pnm& image);

// Decodes `file` with a netpbm converter to PPM (pcxtoppm, ilbmtoppm, giftopnm …); false
// with its messages when it fails (netpbm's errors end the program with status 1; its
// warnings and notes do not count).
bool netpbm_decode(const std::string& converter, const Bytes& file, Pnm& image, std::string& error);

// ffmpeg's frames of `file` (named with `extension`, which picks its reader) as 8-bit colour
// indices, `frame_bytes` each: ffmpeg -i F -fps_mode passthrough -f rawvideo -pix_fmt pal8.
// False with its messages when it fails or reports an error.
bool ffmpeg_pal8_frames(const Bytes& file, const std::string& extension, size_t frame_bytes, std::vector<Bytes>& frames,
                        std::string& error);

// The first image of a GIF as giflib's DGifSlurp reads it (rows in display order).
struct GifPicture {
  int screen_width = 0, screen_height = 0;
  int width = 0, height = 0, left = 0, top = 0;
  bool interlaced = false;
  int colours = 0;                       // entries of the table in force (local, else global)
  std::array<uint32_t, 256> palette = {};  // 0xRRGGBB
  Bytes pixels;
  int images = 0;
};
bool gif_slurp(const Bytes& file, GifPicture& picture, std::string& error);

}  // namespace media::oracles
