/*
 * Hands encoded files to independent decoders and turns their answers into plain structures that
 * tests can compare. The external programs work on files in a temporary folder that lives as long
 * as the call; their messages go to a file there, apart from the picture data. giflib instead
 * reads straight from memory through a callback. Failures come back as false with a text.
 */
#include "tools/media/oracles.h"

#include <gif_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace media::oracles {

// The process id separates test programs running at the same time, and the atomic counter
// separates objects within one process, threads included.
TempDir::TempDir() {
  static std::atomic<int> serial{0};
  dir_ = (std::filesystem::temp_directory_path() / ("media-oracle-" + std::to_string(getpid()) + "-" + std::to_string(serial++))).string();
  std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
  // With an error code remove_all reports failures without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool TempDir::write(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Reads the pipe to its end before pclose, so the command can't block on a full pipe. `status`
// becomes -1 if the pipe can't be opened or the command did not exit normally, for example when a
// signal ended the shell. The command goes to the shell as it stands, so callers do the quoting.
std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int result = pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

bool have_program(const std::string& name) {
  int status = 0;
  // The shell's own lookup answers through its exit status; both output streams are discarded.
  run("command -v " + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

// A file that can't be opened gives an empty vector, the same as an empty file.
Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Pnm::rgb(int x, int y) const {
  const size_t at = (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
  // The multiplication repeats the grey byte in all three places: 7Fh becomes 7F7F7Fh.
  if (channels == 1) return uint32_t(samples[at]) * 0x010101u;
  return uint32_t(samples[at]) << 16 | uint32_t(samples[at + 1]) << 8 | samples[at + 2];
}

bool parse_pnm(const std::string& bytes, Pnm& image) {
  char kind = 0;
  int width = 0, height = 0, maxval = 0, used = 0;
  // %n stores the number of characters read so far and does not add to sscanf's result, hence the
  // test for 4.
  if (std::sscanf(bytes.c_str(), "P%c %d %d %d%n", &kind, &width, &height, &maxval, &used) != 4 || (kind != '5' && kind != '6') ||
      maxval < 1 || maxval > 255 || width <= 0 || height <= 0)
    return false;
  image.width = width;
  image.height = height;
  image.channels = kind == '6' ? 3 : 1;
  // Exactly one whitespace byte separates the header from the samples; skipping more could swallow
  // samples that look like blanks. For "P6 2 1 255" `used` is 10, so the 6 samples start at 11 and
  // the file needs at least 17 bytes.
  const size_t start = size_t(used) + 1, count = size_t(width) * size_t(height) * size_t(image.channels);
  if (bytes.size() < start + count) return false;
  image.samples.assign(bytes.begin() + ptrdiff_t(start), bytes.begin() + ptrdiff_t(start + count));
  // Stretches samples to 0-255: with a maxval of 15, a sample of 5 becomes 85.
  if (maxval != 255)
    for (uint8_t& s : image.samples) s = uint8_t(s * 255 / maxval);
  return true;
}

bool netpbm_decode(const std::string& converter, const Bytes& file, Pnm& image, std::string& error) {
  TempDir dir;
  dir.write("in", file);
  int status = 0;
  // Standard output carries the picture, so messages must go to their own file and not mix with
  // it.
  const std::string out = run(converter + " '" + dir.path("in") + "' 2>'" + dir.path("err") + "'", &status);
  if (status != 0) {
    const Bytes messages = read_bytes(dir.path("err"));
    error = converter + " failed (" + std::to_string(status) + "): " + std::string(messages.begin(), messages.end());
    return false;
  }
  if (!parse_pnm(out, image)) {
    error = converter + " gave no picture";
    return false;
  }
  return true;
}

bool ffmpeg_pal8_frames(const Bytes& file, const std::string& extension, size_t frame_bytes, std::vector<Bytes>& frames,
                        std::string& error) {
  TempDir dir;
  const std::string in = dir.path("in." + extension), out = dir.path("out.raw");
  dir.write("in." + extension, file);
  int status = 0;
  run("ffmpeg -nostdin -v error -i '" + in + "' -fps_mode passthrough -f rawvideo -pix_fmt pal8 -y '" + out + "' 2>'" +
          dir.path("err") + "'",
      &status);
  const Bytes messages = read_bytes(dir.path("err"));
  error.assign(messages.begin(), messages.end());
  // With -v error ffmpeg prints only errors, so text in the message file counts as a failure even
  // when the exit status is 0.
  if (status != 0 || !error.empty()) {
    error = "ffmpeg failed (" + std::to_string(status) + "): " + error;
    return false;
  }
  // Each frame of pal8 raw video is its indices followed by its 1024-byte palette.
  const Bytes raw = read_bytes(out);
  // For a 320x200 frame the stride is 64000 + 1024 = 65024 bytes; only the first 64000 are kept.
  const size_t stride = frame_bytes + 1024;
  frames.clear();
  for (size_t at = 0; at + stride <= raw.size(); at += stride)
    frames.emplace_back(raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + frame_bytes));
  // A remainder means that `frame_bytes` does not match the output or that the output was cut
  // short. `frames` has already been filled by then, so callers must heed the result.
  if (raw.size() % stride != 0) {
    error = "ffmpeg's output is not a whole number of frames";
    return false;
  }
  return true;
}

namespace {

// giflib's read position in a borrowed file; `at` never passes the file's size, so the subtraction
// in the callback can't wrap.
struct Reader {
  const Bytes* file;
  size_t at;
};

// Near the end it copies only what is left and returns that smaller count, which is how giflib
// learns that the data ran out.
int read_gif_bytes(GifFileType* gif, GifByteType* out, int count) {
  Reader* r = static_cast<Reader*>(gif->UserData);
  const size_t n = std::min(size_t(count), r->file->size() - r->at);
  std::memcpy(out, r->file->data() + r->at, n);
  r->at += n;
  return int(n);
}

}  // namespace

bool gif_slurp(const Bytes& file, GifPicture& picture, std::string& error) {
  Reader reader{&file, 0};
  int status = 0;
  GifFileType* gif = DGifOpen(&reader, read_gif_bytes, &status);
  if (!gif) {
    error = GifErrorString(status);
    return false;
  }
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  if (!ok) {
    // A file can be read without a giflib error and still hold no image; gif->Error is then 0 and
    // has no text.
    error = gif->Error ? GifErrorString(gif->Error) : "no image";
  } else {
    const SavedImage& image = gif->SavedImages[0];
    // A local table takes precedence over the global one; with neither, `colours` is 0 and the
    // palette stays black.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    picture.screen_width = gif->SWidth;
    picture.screen_height = gif->SHeight;
    picture.width = image.ImageDesc.Width;
    picture.height = image.ImageDesc.Height;
    picture.left = image.ImageDesc.Left;
    picture.top = image.ImageDesc.Top;
    picture.interlaced = image.ImageDesc.Interlace;
    picture.images = gif->ImageCount;
    picture.colours = map ? map->ColorCount : 0;
    picture.palette = {};
    for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
      picture.palette[size_t(i)] = uint32_t(map->Colors[i].Red) << 16 | uint32_t(map->Colors[i].Green) << 8 | map->Colors[i].Blue;
    // The pixels are copied because DGifCloseFile frees RasterBits along with the rest.
    picture.pixels.assign(image.RasterBits, image.RasterBits + size_t(picture.width) * size_t(picture.height));
  }
  DGifCloseFile(gif, &status);
  return ok;
}

}  // namespace media::oracles
