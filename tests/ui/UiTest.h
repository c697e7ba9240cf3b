// Helpers of the window tests: pictures made on the fly with a known colour per cell (and a
// different shade in the @2x companion, so a probe tells which one was drawn), rendering a
// widget into an image at a pixel ratio, and the skin the build painted.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <vector>

#include "ui/SkinFiles.h"

namespace uitest {

// Writes a strip of cells of the given colours (and path@2x with each colour darkened).
inline bool MakeStrip(const QString& path, QSize cell, const std::vector<QColor>& colours, bool twice = true)
{
    for (int scale = 1; scale <= (twice ? 2 : 1); ++scale) {
        QImage image(cell.width() * static_cast<int>(colours.size()) * scale, cell.height() * scale, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (size_t i = 0; i < colours.size(); ++i) {
            const QColor colour = scale == 1 ? colours[i] : colours[i].darker(150);
            painter.fillRect(QRect(static_cast<int>(i) * cell.width() * scale, 0, cell.width() * scale, cell.height() * scale), colour);
        }
        painter.end();
        QString out = path;
        if (scale == 2)
            out.insert(out.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        if (!image.save(out))
            return false;
    }
    return true;
}

// The widget (with its children) rendered into an image of that pixel ratio.
inline QImage Render(QWidget* widget, qreal ratio = 1.0)
{
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour at a logical point of an image rendered at `ratio`.
inline QColor At(const QImage& image, int x, int y, qreal ratio = 1.0)
{
    return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

inline bool Near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The skin pictures the build painted beside the programs.
inline SkinFiles BuildSkin()
{
    return SkinFiles({std::string(ZDR_BIN_DIR)});
}

} // namespace uitest
