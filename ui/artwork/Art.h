// The picture groups the artwork program makes; each writes its files through the Writer.
#pragma once

#include <QFontMetricsF>
#include <optional>

#include "ui/artwork/Paint.h"

namespace art {

void MakeButtons(Writer& w);       // skin/: the four-cell button strips and check states
void MakeControls(Writer& w);      // skin/: slider tracks, fills and thumbs, marker, progress tiles
void MakeWindows(Writer& w);       // skin/: window backgrounds, page pictures, placeholders, splash, icon
// Skin/: the profile selector's face, footer and pictures; false when a catalogue picture has no artwork.
bool MakeSelector(Writer& w);

} // namespace art
