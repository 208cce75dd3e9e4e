// The platform's command interpreter (COMMAND.COM): "/C name args" runs one program, looked
// up as given, then with .COM and .EXE, and ends with its exit code.
#pragma once

namespace pc::command {
int run();
}  // namespace pc::command
