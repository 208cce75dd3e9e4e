// play: plays a list of ANM animations and IFF and PCX pictures in mode 13h.
#include "platform/runtime/crt/image.h"
#include "player/command_line.h"
#include "player/image.h"

namespace play {

int play_main(int argc, char** argv) { run_player(argc, argv); }

}  // namespace play

int main(int argc, char** argv) { crt::run<play::kImage, play::play_main>(argc, argv, "play"); }
