// The player's static data: one record in the program's data segment (DOS memory), where
// DOS reads into it and near references (16-bit offsets) name its parts.
#pragma once
#include <cstdint>

#include "platform/runtime/crt/image.h"
#include "player/anm_reader.h"
#include "player/cycling.h"
#include "player/display.h"
#include "player/dos_services.h"
#include "player/failures.h"
#include "player/frame_clock.h"
#include "player/iff_picture.h"
#include "player/iff_reader.h"
#include "player/pcx_picture.h"
#include "player/play_control.h"
#include "player/play_list.h"
#include "player/read_buffer.h"
#include "player/script.h"

namespace play {

struct PlayerData {
  DisplayState display;
  DosState dos;
  FailureState failure;
  PlayListState play_list;
  ScriptState script;
  ControlState control;
  AnmState anm;
  FrameClock frame_clock;
  CyclingState cycling;
  ReadBuffer read_buffer;
  IffReaderState iff;
  IffLoaderState iff_loader;
  PcxLoaderState pcx;
};

// The record, in the zero-initialised data of the program image.
PlayerData& player_data();
// Sets every field to its starting value; the first thing the program does.
void init_player_data();

// The near reference of a host pointer into the data segment (0 when it is not there), and
// back (null for 0 or a reference outside the segment).
uint16_t near_ref(const void* pointer, uint32_t count = 1);
template <class T>
T* near_record(uint16_t ref) {
  return ref ? crt::near_ptr<T>(ref) : nullptr;
}

}  // namespace play
