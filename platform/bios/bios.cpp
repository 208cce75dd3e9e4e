#include "platform/bios/bios.h"

namespace pc {
void install_bios(Machine&) {}
}  // namespace pc
