/*
 * Sets up a transparent, plain-text label aligned to the top left in the skin's ink colour.
 * SetTextColor changes only the palette's WindowText role.
 */
#include "ui/CMyStatic.h"

#include "ui/SkinPicture.h"
#include "ui/model/SkinLayout.h"

CMyStatic::CMyStatic(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    SetTextColor(SkinColor(skin::color::kInk));
}

void CMyStatic::SetTextColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}
