#include "platform/video/display.h"

namespace pc {
bool render_display(Machine&, Frame&) { return false; }
bool read_text_screen(Machine&, TextScreen&) { return false; }
}  // namespace pc
