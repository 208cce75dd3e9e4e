#include "platform/host/host.h"

namespace pc {
void install_host(Machine&) {}
}  // namespace pc
