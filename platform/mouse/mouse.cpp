#include "platform/mouse/mouse.h"

namespace pc {
void install_mouse(Machine&) {}
}  // namespace pc
