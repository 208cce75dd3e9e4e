// The I/O ports of the display adapters, one set for the cards, the video BIOS and the tests.
// The colour CRT controller and status ports of the CGA are those of an EGA/VGA whose
// miscellaneous output selects colour addressing; the monochrome ones those of the MDA.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint16_t kMonoCrtcIndexPort = 0x3B4;
inline constexpr uint16_t kMonoCrtcDataPort = 0x3B5;
inline constexpr uint16_t kMonoModePort = 0x3B8;        // MDA/Hercules mode control
inline constexpr uint16_t kMonoStatusPort = 0x3BA;      // status; EGA/VGA input status 1
inline constexpr uint16_t kHerculesConfigPort = 0x3BF;
inline constexpr uint16_t kAttributePort = 0x3C0;
inline constexpr uint16_t kAttributeReadPort = 0x3C1;
inline constexpr uint16_t kMiscWritePort = 0x3C2;       // read: input status 0
inline constexpr uint16_t kSeqIndexPort = 0x3C4;
inline constexpr uint16_t kSeqDataPort = 0x3C5;
inline constexpr uint16_t kDacMaskPort = 0x3C6;
inline constexpr uint16_t kDacReadIndexPort = 0x3C7;
inline constexpr uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr uint16_t kDacDataPort = 0x3C9;
inline constexpr uint16_t kFeatureReadPort = 0x3CA;
inline constexpr uint16_t kMiscReadPort = 0x3CC;
inline constexpr uint16_t kSegmentSelectPort = 0x3CD;   // super-VGA bank (Tseng, ORCHID/GENOA)
inline constexpr uint16_t kGcIndexPort = 0x3CE;
inline constexpr uint16_t kGcDataPort = 0x3CF;
inline constexpr uint16_t kColourCrtcIndexPort = 0x3D4;
inline constexpr uint16_t kColourCrtcDataPort = 0x3D5;
inline constexpr uint16_t kCgaModePort = 0x3D8;         // CGA mode control
inline constexpr uint16_t kCgaColourPort = 0x3D9;       // CGA colour select
inline constexpr uint16_t kColourStatusPort = 0x3DA;    // status; EGA/VGA input status 1
                                                        // PCjr and Tandy: also their array's index
inline constexpr uint16_t kPlantronicsPort = 0x3DD;     // Plantronics mode register
inline constexpr uint16_t kTandyArrayDataPort = 0x3DE;  // Tandy 1000 video array data
inline constexpr uint16_t kPcjrPagePort = 0x3DF;        // PCjr CRT/CPU page register

// Status register bits of the CGA and of EGA/VGA input status 1.
inline constexpr uint8_t kStatusDisplayInactive = 0x01;
inline constexpr uint8_t kStatusVerticalRetrace = 0x08;

}  // namespace pc
