// Snapshots: a picture written to an image file in its displayed shape. The format comes from
// the file name's extension: ".bmp", ".jpg"/".jpeg" or ".gif" (any case). The height is
// kept and the width becomes height x display aspect (even), so a 16:9 picture of 720 x 480
// is saved at 854 x 480 and circles stay round. Written through FFmpeg (GIF with a palette
// made for the picture).
//
// Threads: any; nothing is shared.
#pragma once

#include <string>

#include "graph/VideoRenderer.h"

// The size the picture is saved at.
void SnapshotSize(const VideoPicture& picture, int* width, int* height);

// False with a reason for the user in `error` (unknown extension, no picture, write error);
// a file that could not be written completely is removed.
bool WriteSnapshot(const VideoPicture& picture, const std::string& path, std::string* error = nullptr);
