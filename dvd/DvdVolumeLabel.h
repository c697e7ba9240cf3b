// The name a disc goes by: its volume label, or the name of the folder or image file it was
// loaded from when it has none (a copied VIDEO_TS folder). Runs on the caller's thread; opens
// the disc for the label only and closes it again.
#pragma once

#include <string>

// The UDF volume label (the ISO 9660 one when the disc has no UDF label); "" when the path is
// no disc or has no label.
std::string DvdVolumeLabel(const std::string& path);

// The label, else the folder name (the folder holding VIDEO_TS, or the mount point) or the
// image file's name without its extension.
std::string DvdDiscName(const std::string& path);
