// Drop-down lists and edit boxes in the skin's look: white panels with a hairline border, the
// accent colour on focus and hover, the skin's arrow (dropdown.png), quiet when disabled. The
// look is a style sheet built from the palette, so Qt keeps drawing, editing and the popup list.
// Threads: user-interface thread only.
#pragma once

class QComboBox;
class QLineEdit;
class SkinFiles;

void StyleDropDown(QComboBox* box, const SkinFiles& skin);
void StyleEdit(QLineEdit* edit);
