// Input from the window, handed to whichever process runs the machine. The window lives in
// the first process and keeps taking host events while a program started by DOS exec runs,
// so it only posts them here (one writer, one reader, in the shared mapping); the process
// that runs the machine takes them at its next safe point and feeds the keyboard and mouse.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc {

enum class HostInputKind : uint8_t { scancode, mouse_move, mouse_button, close };

struct HostInput {
  HostInputKind kind = HostInputKind::scancode;
  uint8_t code = 0;      // scan code byte, or the MouseButton
  bool down = false;     // mouse_button
  float fx = 0, fy = 0;  // mouse_move: fraction of the screen
};

// Installs the reader (every process, in a window).
void install_host_input(Machine& m);
// Posts one input; false when the queue is full (the input is dropped).
bool post_host_input(Machine& m, const HostInput& input);

}  // namespace pc
