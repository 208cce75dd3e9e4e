/*
 * Puts a program on a machine, runs its entry function and leaves through the DOS exit call. With
 * VPC_JOIN set it joins the machine behind that descriptor; otherwise it boots one from the
 * environment's profile. Either way the modules are installed before the DOS process is joined or
 * started.
 */
#include "platform/host/program.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/machine/cpu.h"
#include "platform/mouse/mouse.h"
#include "platform/video/video.h"

namespace pc {

namespace {

void install_modules(Machine& m) {
  install_bios(m);
  install_video(m);
  install_mouse(m);
  install_dos(m);
  install_host(m);
}

// Each argument gets a blank in front: "rate" and "70" give " rate 70", no arguments give an empty
// tail.
std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace

void run_program(int argc, char** argv, const ProgramInfo& program) {
  std::unique_ptr<Machine> m;
  if (const char* join_fd = std::getenv("VPC_JOIN"); join_fd && *join_fd) {
    m = Machine::join(std::atoi(join_fd));
    unsetenv("VPC_JOIN");
    install_modules(*m);
    join_dos_process(*m);
  } else {
    Profile profile;
    std::string error;
    if (!profile_from_environment(profile, error)) {
      std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
      std::exit(125);
    }
    m = Machine::boot(profile);
    install_modules(*m);
    if (!start_dos_process(*m, program.name, command_tail(argc, argv), error, program.memory_paragraphs)) {
      std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
      m->end_machine(125);
    }
  }
  int status = program.entry();
  Regs regs;
  // AH is 4C and AL the low byte of the status: 3 gives 0x4C03, 256 gives 0x4C00.
  regs.ax = uint16_t(0x4C00 | (status & 0xFF));
  intr(0x21, regs);
  m->end_process(status);  // only when no DOS answered the exit call
}

}  // namespace pc
