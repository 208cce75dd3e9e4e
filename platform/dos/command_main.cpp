// COMMAND.COM, the platform's own interpreter, as a host program.
#include "platform/dos/command.h"
#include "platform/host/program.h"

int main(int argc, char** argv) { pc::run_program(argc, argv, {"command", pc::command::run}); }
