/*
 * Hands run_menu_ega to the platform's program runner under the name "menu_ega".
 */
#include "menu/menu_loop.h"
#include "platform/host/program.h"

int main(int argc, char** argv) { pc::run_program(argc, argv, {"menu_ega", menu::run_menu_ega}); }
