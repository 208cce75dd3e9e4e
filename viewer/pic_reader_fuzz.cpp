// Fuzz entry of the PIC reader: the input is the file. A header of width or height 0 gives a
// picture of no pixels, as the format's reader does; the viewer's load_picture refuses it.
#include "viewer/format_fuzz.h"
#include "viewer/picture_formats.h"

namespace vumex::fuzz {

std::string check_pic_reader(testing::ViewerPc& pc, const uint8_t* data, size_t size) {
  return check_reader(pc, std::string(reinterpret_cast<const char*>(data), size), load_pic, EmptyPicture::allowed);
}

}  // namespace vumex::fuzz

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vumex::fuzz::fuzz_one(vumex::fuzz::check_pic_reader, "pic reader", data, size);
}
#endif
