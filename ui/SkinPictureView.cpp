/*
 * A widget that draws one SkinPicture at its top-left corner and, after a successful load, resizes
 * itself to the picture's logical size.
 */
#include "ui/SkinPictureView.h"

#include <QPainter>

SkinPictureView::SkinPictureView(QWidget* parent) : QWidget(parent) {}

bool SkinPictureView::SetPicture(const QString& path)
{
    const bool ok = m_picture.Load(path);
    if (ok)
        resize(m_picture.Size());
    update();
    return ok;
}

QSize SkinPictureView::sizeHint() const
{
    return m_picture.IsNull() ? QSize(16, 16) : m_picture.Size();
}

void SkinPictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_picture.Draw(painter, QPointF(0, 0));
}
