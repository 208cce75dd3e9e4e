#include "platform/dos/dos.h"

namespace pc {
void install_dos(Machine&) {}
bool start_dos_process(Machine&, const char*, const std::string&, std::string&) { return true; }
void join_dos_process(Machine&) {}
}  // namespace pc
