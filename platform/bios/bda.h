// The BIOS data area at segment 0040h: the fields this BIOS keeps, as offsets into the
// segment (linear address = 400h + offset).
#pragma once
#include <cstdint>

namespace pc::bda {

inline constexpr uint16_t kSegment = 0x0040;
inline constexpr uint32_t kBase = 0x400;
constexpr uint32_t at(uint16_t offset) { return kBase + offset; }

inline constexpr uint16_t kEquipment = 0x10;          // word: installed hardware
inline constexpr uint16_t kMemorySizeKb = 0x13;       // word: conventional memory in KB
inline constexpr uint16_t kShiftFlags = 0x17;         // byte: shift/ctrl/alt and lock states
inline constexpr uint16_t kShiftFlags2 = 0x18;        // byte: keys held (left ctrl/alt, locks)
inline constexpr uint16_t kAltNumpad = 0x19;          // byte: Alt + numeric keypad value
inline constexpr uint16_t kKeyBufferHead = 0x1A;      // word: offset of the next key to read
inline constexpr uint16_t kKeyBufferTail = 0x1C;      // word: offset where the next key goes
inline constexpr uint16_t kKeyBuffer = 0x1E;          // 16 words: the default ring buffer
inline constexpr uint16_t kKeyBufferDefaultEnd = 0x3E;
// The video variables, kept by the video BIOS.
inline constexpr uint16_t kVideoMode = 0x49;          // byte: current video mode
inline constexpr uint16_t kColumns = 0x4A;            // word: text columns
inline constexpr uint16_t kPageBytes = 0x4C;          // word: bytes of one display page
inline constexpr uint16_t kPageStart = 0x4E;          // word: offset of the active page
inline constexpr uint16_t kCursorPositions = 0x50;    // 8 words: column low, row high
inline constexpr uint16_t kCursorShape = 0x60;        // word: end line low, start line high
inline constexpr uint16_t kActivePage = 0x62;         // byte
inline constexpr uint16_t kCrtcPort = 0x63;           // word: 3B4h or 3D4h
inline constexpr uint16_t kModeControl = 0x65;        // byte: CGA/MDA mode control value
inline constexpr uint16_t kCgaPalette = 0x66;         // byte: CGA colour select value
inline constexpr uint16_t kTickCount = 0x6C;          // dword: timer ticks since midnight
inline constexpr uint16_t kMidnightFlag = 0x70;       // byte: the count passed midnight
inline constexpr uint16_t kBreakFlag = 0x71;          // byte: bit 7 set once Ctrl-Break was pressed
inline constexpr uint16_t kHardDisks = 0x75;          // byte: number of hard disks
inline constexpr uint16_t kKeyBufferStart = 0x80;     // word: offset of the buffer's start
inline constexpr uint16_t kKeyBufferEnd = 0x82;       // word: offset just past its end
inline constexpr uint16_t kRowsMinusOne = 0x84;       // byte: text rows - 1 (EGA and later)
inline constexpr uint16_t kCharHeight = 0x85;         // word: scan lines per character
inline constexpr uint16_t kEgaInfo = 0x87;            // byte: EGA/VGA state
inline constexpr uint16_t kEgaSwitches = 0x88;        // byte: EGA switch and feature settings
inline constexpr uint16_t kVgaFlags = 0x89;           // byte: VGA mode-set options
inline constexpr uint16_t kDccIndex = 0x8A;           // byte: display combination index
inline constexpr uint16_t kPcjrPageCopy = 0x8A;       // byte: the PCjr's CRT/CPU page register
inline constexpr uint16_t kKeyboardMode = 0x96;       // byte: E0/E1 prefix seen, right ctrl/alt
inline constexpr uint16_t kSavePointer = 0xA8;        // far pointer: the video save pointer table

// Shift flags (0040:0017).
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kScrollLock = 0x10;
inline constexpr uint8_t kNumLock = 0x20;
inline constexpr uint8_t kCapsLock = 0x40;
inline constexpr uint8_t kInsert = 0x80;
// Keys held (0040:0018).
inline constexpr uint8_t kLeftCtrlHeld = 0x01;
inline constexpr uint8_t kLeftAltHeld = 0x02;
inline constexpr uint8_t kScrollLockHeld = 0x10;
inline constexpr uint8_t kNumLockHeld = 0x20;
inline constexpr uint8_t kCapsLockHeld = 0x40;
inline constexpr uint8_t kInsertHeld = 0x80;
// Break flag (0040:0071).
inline constexpr uint8_t kBreakPressed = 0x80;
// Keyboard mode (0040:0096).
inline constexpr uint8_t kLastWasE1 = 0x01;
inline constexpr uint8_t kLastWasE0 = 0x02;
inline constexpr uint8_t kRightCtrlHeld = 0x04;
inline constexpr uint8_t kRightAltHeld = 0x08;
inline constexpr uint8_t kEnhancedKeyboard = 0x10;

// Equipment word bits.
inline constexpr uint16_t kEquipDiskettes = 0x0001;    // bit 0: diskette drives present
inline constexpr uint16_t kEquipVideoMask = 0x0030;    // bits 4-5: initial video mode
inline constexpr uint16_t kEquipVideoEgaVga = 0x0000;  // 00: EGA/VGA class (own BIOS)
inline constexpr uint16_t kEquipVideoColour80 = 0x0020;  // 10: 80x25 colour
inline constexpr uint16_t kEquipVideoMono = 0x0030;    // 11: 80x25 monochrome

inline constexpr uint32_t kTicksPerDay = 0x1800B0;      // ticks from midnight to midnight

}  // namespace pc::bda
