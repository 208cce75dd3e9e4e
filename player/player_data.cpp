#include "player/player_data.h"

#include <cstdlib>
#include <new>

#include "player/image.h"

namespace play {

PlayerData& player_data() {
  PlayerData* data = crt::near_ptr<PlayerData>(kPlayerDataOffset);
  // The record is part of the image; it is missing only when the run-time was never started.
  if (!data) std::abort();
  return *data;
}

void init_player_data() {
  PlayerData& data = player_data();
  new (&data) PlayerData{};
}

uint16_t near_ref(const void* pointer, uint32_t count) {
  uint16_t offset = 0;
  return crt::near_offset(pointer, count, offset) ? offset : 0;
}

}  // namespace play
