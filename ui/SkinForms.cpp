/*
 * Styles drop-down lists and edit boxes with a Qt style sheet whose colours come from the skin
 * palette as "#rrggbb" names, and with the skin font set on the widget. The drop-down also takes
 * its enabled and disabled arrow pictures from the SkinFiles folders.
 */
#include "ui/SkinForms.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui/SkinFiles.h"
#include "ui/SkinPicture.h"
#include "ui/model/SkinLayout.h"

namespace {

// Turns a 0xRRGGBB palette value into the "#rrggbb" text a style sheet accepts, by way of
// SkinColor's QColor.
QString Hex(uint32_t rgb)
{
    return SkinColor(rgb).name();
}

} // namespace

void StyleDropDown(QComboBox* box, const SkinFiles& skin)
{
    using namespace skin::color;
    // Both arrow pictures are looked up in the data folders; they fill %7 and %8 of the sheet
    // below.
    const QString arrow = skin.Path(QStringLiteral("dropdown.png"));
    const QString arrowOff = skin.Path(QStringLiteral("dropdown_off.png"));
    // The first arg call fills %1 to %9. The chained second call replaces the lowest placeholder
    // still left, %10, with the arrow height. %4, the accent, serves hover, focus and selection
    // alike.
    box->setStyleSheet(QStringLiteral(
        "QComboBox { background: %1; border: 1px solid %2; border-radius: 4px; padding: 1px 6px 1px 8px;"
        " color: %3; selection-background-color: %4; selection-color: #ffffff; }"
        "QComboBox:hover, QComboBox:focus { border-color: %4; }"
        "QComboBox:disabled { background: %5; color: %6; border-color: %2; }"
        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 20px;"
        " border: none; }"
        "QComboBox::down-arrow { image: url(\"%7\"); width: %9px; height: %10px; }"
        "QComboBox::down-arrow:disabled { image: url(\"%8\"); }"
        "QComboBox QAbstractItemView { background: %1; border: 1px solid %2; color: %3; outline: 0;"
        " selection-background-color: %4; selection-color: #ffffff; padding: 2px; }")
                           .arg(Hex(kPanel), Hex(kLine), Hex(kInk), Hex(kAccent), Hex(kPanelAlt), Hex(kInkFaint), arrow,
                                arrowOff, QString::number(skin::kDropDownArrow.width))
                           .arg(skin::kDropDownArrow.height));
    // The sheet names no font, so the skin font is set on the widget itself at the skin's pixel
    // size.
    box->setFont(SkinFont(skin::kFontPixelSize));
    // An editable list's edit draws no frame or background of its own inside the drop-down's
    // (a negative margin to line its text up with a plain list's cut off the first character).
    if (box->lineEdit())
        box->lineEdit()->setStyleSheet(
            QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; margin: 0; }"));
}

void StyleEdit(QLineEdit* edit)
{
    using namespace skin::color;
    // Same palette and border rules as the drop-down without the arrow: panel fill, line-coloured
    // border, accent on hover and focus, faint ink on the alt panel when disabled.
    edit->setStyleSheet(QStringLiteral(
        "QLineEdit { background: %1; border: 1px solid %2; border-radius: 4px; padding: 1px 6px; color: %3;"
        " selection-background-color: %4; selection-color: #ffffff; }"
        "QLineEdit:hover, QLineEdit:focus { border-color: %4; }"
        "QLineEdit:disabled { background: %5; color: %6; }")
                            .arg(Hex(kPanel), Hex(kLine), Hex(kInk), Hex(kAccent), Hex(kPanelAlt), Hex(kInkFaint)));
    edit->setFont(SkinFont(skin::kFontPixelSize));
}
