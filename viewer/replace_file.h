// 'w' puts the new picture into the picture's own file without ever risking the old one:
// the writer fills a new file of a name no other file has (DOS 5Ah) in the picture's folder,
// and only when it succeeded is the picture's file opened, cut and refilled from it, so the
// file keeps its host name, spelling, mode and links. Should the refill fail (a disk that
// fills), the picture's file is deleted and the whole new file renamed into its place.
#pragma once
#include <cstdint>

namespace vumex {

// Writes `picture` to a handle opened for writing: 0 success, else failure.
using PictureWriter = uint16_t (*)(uint16_t handle, uint16_t picture);

// `name`: near pointer of the picture file's DOS name. Nothing is reported: a failure leaves
// the picture's file as it was and no other file behind.
void replace_picture_file(uint16_t name, PictureWriter writer, uint16_t picture);

}  // namespace vumex
