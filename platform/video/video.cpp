#include "platform/video/video.h"

namespace pc {
void install_video(Machine&) {}
}  // namespace pc
