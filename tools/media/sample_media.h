// The sample issue's pictures and animation for the viewer and the player, drawn here, and
// the player's demonstration script.
#pragma once
#include <string>
#include <vector>

#include "tools/media/bytes.h"
#include "tools/media/planar.h"

namespace media {

struct SampleFile {
  std::string name;  // DOS 8.3, lower case
  Bytes bytes;
};

// Every file, in the order they are written; false with a message when one cannot be made.
bool sample_files(std::vector<SampleFile>& files, std::string& error);

// demo.scr: the items in the script syntax, each line's comment saying what it does.
inline constexpr const char* kDemoScript =
    "; demo.scr: the player's sample show. Start it with  play @demo.scr\r\n"
    "; Each line names one item: its options first, then its file.\r\n"
    "\r\n"
    "time 6 demo.anm    ; the animation, played again and again for 6 seconds\r\n"
    "time 5 cycle.lbm   ; an ILBM picture whose colour range cycles, for 5 seconds\r\n"
    "time 4 vorkal.pcx  ; a 256-colour PCX picture, for 4 seconds\r\n";

// The pictures behind the files, for checks.
IndexedImage rings_picture();   // rings.gif: 320x200, 256 colours
IndexedImage atlas_picture();   // atlas.gif: 800x600, 16 colours, interlaced
IndexedImage poster_picture();  // poster.pcx: 640x480, 16 colours in four planes
IndexedImage fire_picture();    // fire.pic: 320x200, 256 colours, mode L
IndexedImage cga_picture();     // cgascrn.pic: a BSAVE screen of 320x200, 4 colours
IndexedImage vorkal_picture();  // vorkal.pcx: 320x200, 256 colours in the viewer's built-in palette
IndexedImage cycle_picture();   // cycle.lbm: 320x200 ILBM with a cycling range
// demo.anm: its frames (64000 bytes each) and palette.
std::vector<Bytes> demo_frames();
IndexedImage demo_palette();    // 1x1, only the palette counts

// The cycling ranges of the samples.
inline constexpr uint8_t kCycleLow = 32, kCycleHigh = 63;       // cycle.lbm
inline constexpr uint8_t kBandLow = 64, kBandHigh = 95;         // demo.anm
inline constexpr int kDemoFrames = 36;
inline constexpr uint16_t kDemoRate = 12;

}  // namespace media
