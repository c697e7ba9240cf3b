/*
 * Paints a progress bar as a white rounded shape. A tile picture is repeated from the left edge
 * across the filled width, and the percentage label is centred on top. FilledWidth and text both
 * derive from the bar's own minimum, maximum and value through ProgressPercent and ProgressText.
 * paintEvent draws the label twice under complementary clips so it changes colour where the fill
 * ends.
 */
#include "ui/CMyProgressCtrl.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/model/ControlTexts.h"
#include "ui/model/SkinLayout.h"

CMyProgressCtrl::CMyProgressCtrl(QWidget* parent) : QProgressBar(parent)
{
    // Starts at 0 of 100, so a fresh bar shows an empty fill and its zero label.
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setFont(SkinFont(11, QFont::DemiBold));
}

bool CMyProgressCtrl::SetImage(const QString& tile)
{
    if (!m_tile.Load(tile))
        return false;
    // The control takes the tile's height so each copy fills the bar vertically without scaling.
    setFixedHeight(m_tile.Height());
    update();
    return true;
}

QString CMyProgressCtrl::text() const
{
    // A value below the minimum counts as the minimum, so the label never shows a position before
    // the start; QProgressBar's reset() sets exactly such a value.
    return QString::fromStdString(ProgressText(minimum(), maximum(), std::max(value(), minimum())));
}

int CMyProgressCtrl::FilledWidth() const
{
    const double percent = ProgressPercent(minimum(), maximum(), std::max(value(), minimum()));
    // Example: a width of 200 at 33 percent gives 66 pixels. The clamp keeps the result within 0
    // to width() even when the percentage falls outside 0 to 100.
    return std::clamp(static_cast<int>(width() * percent / 100.0), 0, width());
}

void CMyProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 4, 4);
    painter.fillPath(shape, Qt::white);

    const int filled = FilledWidth();
    painter.save();
    painter.setClipPath(shape);
    // The tile is chosen for the painter's device pixel ratio, and the clip path keeps the copies
    // inside the rounded corners.
    if (filled > 0 && !m_tile.IsNull()) {
        const QPixmap& tile = m_tile.For(SkinPicture::Ratio(painter));
        painter.drawTiledPixmap(QRectF(0, 0, filled, height()), tile);
    }
    // The label: dark on the empty part, white on the filled part.
    const QString label = text();
    painter.setFont(font());
    // First pass: only the unfilled columns, intersected with the rounded shape, receive the dark
    // label.
    painter.setClipRect(QRectF(filled, 0, width() - filled, height()));
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setPen(SkinColor(skin::color::kInk));
    painter.drawText(rect(), Qt::AlignCenter, label);
    // Second pass: the same label over the filled columns in white. The restore() below drops both
    // clips before the outline is stroked.
    painter.setClipRect(QRectF(0, 0, filled, height()));
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, label);
    painter.restore();

    painter.setPen(QPen(SkinColor(skin::color::kLine), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
