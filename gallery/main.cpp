/*
 * Hands run_gallery to the platform's program runner under the name "gallery".
 */
#include "gallery/gallery.h"
#include "platform/host/program.h"

int main(int argc, char** argv) { pc::run_program(argc, argv, {"gallery", gallery::run_gallery}); }
