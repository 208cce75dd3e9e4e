// What the host layer writes for a run: PNG shots of the display and UTF-8 text dumps of the
// text screen, both into the shots folder.
//
// Text dumps: one line per screen row, each ended by '\n', every row of the screen present;
// characters are converted from code page 437 (control-code cells as their glyphs, NUL as a
// blank); attributes are dropped and blanks at the end of a row are trimmed. In a graphics
// mode the dump is an empty file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"
#include "platform/video/display.h"

namespace pc {

// PNG of a frame at its own resolution: palette indexes when it has at most 256 colours,
// else 8-bit RGB.
bool write_png(const std::string& path, const Frame& frame, std::string& error);

// The UTF-8 form of one code page 437 byte.
void append_cp437_as_utf8(uint8_t c, std::string& out);
// The code page 437 byte of the UTF-8 character at `text[at]` (advancing `at`), or -1 when the
// character has none.
int cp437_from_utf8(std::string_view text, size_t& at);
// The text dump of a screen (format above).
std::string text_dump(const TextScreen& screen);

// The shot and text actions: write the display into `name` under the shots folder. False
// with a message when there is nothing to write or the name is refused (a link on the way).
// A file that cannot be created, written, flushed or closed ends the run with status 125
// (Machine::output_failed); when the machine is ending already this returns false with an
// empty message, the failure reported.
bool write_shot(Machine& m, const std::string& name, std::string& error);
bool write_text_dump(Machine& m, const std::string& name, std::string& error);
// Opens (creates, truncates) `name` beneath the shots folder for writing, making its folders,
// without following a symbolic link anywhere on the way. A descriptor, or with a message
// kOutputRefused (a link or no folder on the way, not a name inside the folder) or
// kOutputFailed (the host could not make or open it).
inline constexpr int kOutputRefused = -1;
inline constexpr int kOutputFailed = -2;
int open_output_file(const Machine& m, const std::string& name, std::string& error);
// An output file could not be made or written: ends the run (Machine::output_failed) with
// `error`; when the machine is ending already, false with the error cleared.
bool output_file_failed(Machine& m, std::string& error);
// The same PNG into an open file (closed here).
bool write_png_file(std::FILE* file, const Frame& frame, std::string& error);

}  // namespace pc
