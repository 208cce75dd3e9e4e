// vumex: the picture viewer. A small-model DOS program that sizes its own memory: the
// run-time places its image, and the viewer's start-up does the rest.
#include "platform/runtime/crt/image.h"
#include "viewer/image.h"
#include "viewer/start_up.h"

namespace vumex {
namespace {

int entry() { start_up(); }

}  // namespace
}  // namespace vumex

int main(int argc, char** argv) { crt::run_image<vumex::kImage, vumex::entry>(argc, argv, "vumex"); }
