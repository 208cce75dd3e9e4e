/*
 * Sets up the host side of a machine: the script always, and input, snapshots and the window only
 * when the profile asks for one.
 */
#include "platform/host/host.h"

#include <cstdio>
#include <string>

#include "platform/host/host_input.h"
#include "platform/host/script.h"
#include "platform/host/snapshot.h"
#if VPC_HAVE_SDL
#include "platform/host/window.h"
#endif

namespace pc {

void install_host(Machine& m) {
  install_script(m);
  if (!m.profile().window) return;
  // Comes before the fresh() test, since later processes also have to read what the window posts.
  install_host_input(m);
  install_snapshots(m);
  if (!m.fresh()) return;  // the window belongs to the first process
#if VPC_HAVE_SDL
  std::string error;
  if (!start_window(m, error)) {
    std::fprintf(stderr, "vpc: %s (VPC_DISPLAY=none runs without a window)\n", error.c_str());
    m.end_machine(125);
  }
#else
  std::fprintf(stderr, "vpc: this build has no window (no SDL2); use VPC_DISPLAY=none\n");
  m.end_machine(125);
#endif
}

}  // namespace pc
