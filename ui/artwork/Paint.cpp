/*
 * Implements the artwork drawing kit: colour conversion, typeface loading and font sizing, the
 * Writer that renders each picture at 1x and 2x and saves it, rounded-shape and text helpers, the
 * glyph icons, and the shared window, panel, well and program-mark drawings. Writer::Save hands
 * painting code a QPainter already scaled, so the code always works in logical units and runs once
 * per scale. Font and FittingFont take their family from g_family, which LoadTypeface overwrites,
 * so fonts made before it runs use the default family. Each painting helper restores the painter's
 * state before returning, so callers can chain them freely.
 */
#include "ui/artwork/Paint.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace art {

namespace {

// Family name used by every Font call; it keeps this default until LoadTypeface registers a file
// that reports a family.
QString g_family = QStringLiteral("DejaVu Sans");

} // namespace

// Splits a 0xRRGGBB value into its bytes; bits above 24 are ignored. For example, 0x316AC5 becomes
// (49, 106, 197) with the given alpha.
QColor Rgb(uint32_t rgb, int alpha)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

// Registers every listed file even after a failure. The result is false if any file fails.
// g_family ends up as the first family of the last file that loaded.
bool LoadTypeface()
{
    static const char* const kFiles[] = {
        "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
        "/usr/share/fonts/opentype/inter/Inter-Medium.otf",
        "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
        "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    };
    bool ok = true;
    for (const char* file : kFiles) {
        // A negative id means Qt could not load the file; that file is skipped and the overall
        // result turns false.
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file));
        if (id < 0) {
            ok = false;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            g_family = families.front();
    }
    return ok;
}

QFont Font(qreal pixelSize, QFont::Weight weight)
{
    QFont font(g_family);
    // Pixel sizes are whole numbers, so fractional requests are rounded; for example, 8.5 becomes
    // 9.
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    font.setWeight(weight);
    // The same shapes on every machine, whatever its fontconfig says.
    font.setHintingPreference(QFont::PreferNoHinting);
    // The flags are combined into a StyleStrategy so text is antialiased in greyscale, with no
    // per-subpixel colour fringes.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return font;
}

// Tries sizes from pixelSize down in 0.5 steps while they stay above minimum, and returns the
// first whose advance fits width. If none fits, it returns the minimum size even though the text
// may still overflow. With pixelSize 11 it tries 11, 10.5, 10, and so on.
QFont FittingFont(const QString& text, qreal width, qreal pixelSize, QFont::Weight weight, qreal minimum)
{
    for (qreal size = pixelSize; size > minimum; size -= 0.5) {
        QFont font = Font(size, weight);
        // Overrides the rounding in Font with truncation, so each half step is measured at the
        // whole pixel below it; for example, 10.5 is measured as 10.
        font.setPixelSize(static_cast<int>(size));
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            return font;
    }
    return Font(minimum, weight);
}

Writer::Writer(QString root) : m_root(std::move(root)) {}

// Writes two files per call, and each success or failure is counted separately in m_written or
// m_failures. The folder is created first; mkpath also succeeds when it already exists.
void Writer::Save(const QString& folder, const QString& name, skin::Size size, const PaintFn& paint)
{
    const QString dir = m_root + QLatin1Char('/') + folder;
    QDir().mkpath(dir);
    const QFileInfo info(name);
    const QString suffix = info.suffix().toLower();
    const QString base = name.left(name.size() - info.suffix().size() - 1);
    for (int scale = 1; scale <= 2; ++scale) {
        // The image is scale times larger, but the painter is scaled by the same factor, so paint
        // always receives the logical rect and the same code yields both sizes.
        QImage image(size.width * scale, size.height * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            p.scale(scale, scale);
            paint(p, QRectF(0, 0, size.width, size.height));
        }
        // The suffix comparison below is lower-cased, but the 2x name keeps the suffix's original
        // case.
        const QString path = dir + QLatin1Char('/') + (scale == 1 ? name : base + QStringLiteral("@2x.") + info.suffix());
        bool ok;
        // BMP and JPG are saved without alpha, so the transparent canvas is first composited onto
        // white.
        if (suffix == QLatin1String("bmp") || suffix == QLatin1String("jpg")) {
            QImage flat(image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter(&flat).drawImage(0, 0, image);
            ok = suffix == QLatin1String("jpg") ? flat.save(path, "JPG", 92) : flat.save(path, "BMP");
        } else {
            ok = image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
        }
        if (ok)
            ++m_written;
        else
            m_failures << path;
    }
}

void Writer::SaveStrip(const QString& name, skin::Size cell, const CellFn& paintCell)
{
    // The canvas is four cells wide in the lowercase "skin" folder; for a 30 x 20 cell this gives
    // 120 x 20, and 240 x 40 at @2x.
    Save(QStringLiteral("skin"), name, {cell.width * 4, cell.height}, [&](QPainter& p, const QRectF&) {
        for (int i = 0; i < 4; ++i) {
            // The save and restore keep each cell's translation and clip from accumulating into
            // the next cell.
            p.save();
            p.translate(i * cell.width, 0);
            p.setClipRect(QRectF(0, 0, cell.width, cell.height));
            // The cell index maps directly to Face, so the order is Normal, Hover, Pressed,
            // Disabled.
            paintCell(p, QRectF(0, 0, cell.width, cell.height), static_cast<Face>(i));
            p.restore();
        }
    });
}

void FillRounded(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border,
                 qreal borderWidth)
{
    p.save();
    // A border is drawn only when its colour has some alpha. The rect is inset by half the pen
    // width so the stroke stays inside r instead of straddling its edge.
    if (border.alpha() > 0) {
        const qreal inset = borderWidth / 2;
        p.setPen(QPen(border, borderWidth));
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius, radius);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
    }
    p.restore();
}

void Text(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& color, int flags)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    // Pen and font apply only inside the save/restore, so the caller's painter state is untouched.
    p.drawText(r, flags, text);
    p.restore();
}

QRectF R(const skin::Rect& r)
{
    return QRectF(r.x, r.y, r.width, r.height);
}

namespace {

QPainterPath Circle(qreal cx, qreal cy, qreal radius)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), radius, radius);
    return path;
}

// The first point starts the path and each later point adds a line; an empty list gives an empty
// path.
QPainterPath Polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath RoundRect(qreal x, qreal y, qreal w, qreal h, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return path;
}

} // namespace

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color, qreal strokeWidth)
{
    p.save();
    p.translate(box.topLeft());
    // Glyph coordinates below are in a 24 x 24 design box, stretched independently in x and y to
    // fill box.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // Converts the requested output stroke width into design units using the horizontal scale; for
    // example, an 18 px box with stroke 1.7 gives 1.7 * 24 / 18, about 2.27 units.
    const qreal sw = strokeWidth * 24.0 / box.width();
    QPen pen(color, sw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Draws a shape filled and outlined with a half-width round-joined pen, so solid shapes get
    // slightly rounded corners.
    auto fill = [&](const QPainterPath& path) {
        p.save();
        p.setPen(QPen(color, sw * 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(path);
        p.restore();
    };
    switch (glyph) {
    case Glyph::DiscAdd:
        p.drawPath(Circle(11, 12, 8.5));
        p.drawPath(Circle(11, 12, 2.5));
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // A solid badge in the glyph colour, over which a plus is drawn in white whatever the
        // colour.
        p.drawEllipse(QPointF(18.5, 18.5), 5, 5);
        p.restore();
        p.save();
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18.5, 16), QPointF(18.5, 21));
        p.drawLine(QPointF(16, 18.5), QPointF(21, 18.5));
        p.restore();
        break;
    case Glyph::Sliders:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        // The knobs are filled white with the outline pen, so they hide the line behind them.
        for (auto [x, y] : {std::pair{9.0, 7.0}, std::pair{15.0, 12.0}, std::pair{7.0, 17.0}}) {
            p.save();
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(x, y), 2.3, 2.3);
            p.restore();
        }
        break;
    case Glyph::Crop:
        p.drawPath(Polyline({{7, 2.5}, {7, 17}, {21.5, 17}}));
        p.drawPath(Polyline({{2.5, 7}, {17, 7}, {17, 21.5}}));
        break;
    case Glyph::Scissors:
        p.drawPath(Circle(6.5, 17.5, 3.2));
        p.drawPath(Circle(17.5, 17.5, 3.2));
        p.drawLine(QPointF(8.7, 15.2), QPointF(18, 3.5));
        p.drawLine(QPointF(15.3, 15.2), QPointF(6, 3.5));
        break;
    case Glyph::Gear: {
        QPainterPath teeth;
        const int n = 8;
        // Builds 16 arcs of pi/8 each, alternating outer radius 10 and inner radius 7.8, giving 8
        // teeth. The -pi/16 offset centres the first tooth on angle 0.
        for (int i = 0; i < n * 2; ++i) {
            const qreal a = (i * M_PI) / n - M_PI / (2 * n);
            const qreal r = (i % 2 == 0) ? 10.0 : 7.8;
            const qreal a2 = a + M_PI / n;
            const QPointF p1(12 + r * std::cos(a), 12 + r * std::sin(a));
            const QPointF p2(12 + r * std::cos(a2), 12 + r * std::sin(a2));
            if (i == 0)
                teeth.moveTo(p1);
            else
                teeth.lineTo(p1);
            teeth.lineTo(p2);
        }
        teeth.closeSubpath();
        p.drawPath(teeth);
        p.drawPath(Circle(12, 12, 3.2));
        break;
    }
    case Glyph::Play:
        fill(Polyline({{8, 5}, {19, 12}, {8, 19}}, true));
        break;
    case Glyph::Pause:
        fill(RoundRect(6.5, 5, 4, 14, 1));
        fill(RoundRect(13.5, 5, 4, 14, 1));
        break;
    case Glyph::Stop:
        fill(RoundRect(6.5, 6.5, 11, 11, 1.5));
        break;
    case Glyph::SkipBack:
        fill(RoundRect(5, 6, 2.6, 12, 1));
        fill(Polyline({{19, 6}, {9.5, 12}, {19, 18}}, true));
        break;
    case Glyph::SkipForward:
        fill(RoundRect(16.4, 6, 2.6, 12, 1));
        fill(Polyline({{5, 6}, {14.5, 12}, {5, 18}}, true));
        break;
    case Glyph::Camera:
        p.drawPath(RoundRect(3, 7.5, 18, 12, 2.5));
        p.drawPath(Polyline({{8.5, 7.5}, {10, 4.8}, {14, 4.8}, {15.5, 7.5}}));
        p.drawPath(Circle(12, 13.5, 3.4));
        break;
    case Glyph::Folder:
        p.drawPath(Polyline({{3, 18.5}, {3, 5.5}, {9.5, 5.5}, {11.5, 8}, {21, 8}, {21, 18.5}}, true));
        break;
    case Glyph::FolderOpen:
        p.drawPath(Polyline({{3, 18.5}, {3, 5.5}, {9.5, 5.5}, {11.5, 8}, {18.5, 8}, {18.5, 10.5}}));
        p.drawPath(Polyline({{3, 18.5}, {6, 10.5}, {21.5, 10.5}, {18.5, 18.5}}, true));
        break;
    case Glyph::External:
        p.drawPath(Polyline({{11, 5}, {5, 5}, {5, 19}, {19, 19}, {19, 13}}));
        p.drawLine(QPointF(12, 12), QPointF(20, 4));
        p.drawPath(Polyline({{14, 4}, {20, 4}, {20, 10}}));
        break;
    case Glyph::MarkIn:
        p.drawPath(Polyline({{10, 4}, {6, 4}, {6, 20}, {10, 20}}));
        fill(Polyline({{11, 8}, {18, 12}, {11, 16}}, true));
        break;
    case Glyph::MarkOut:
        p.drawPath(Polyline({{14, 4}, {18, 4}, {18, 20}, {14, 20}}));
        fill(Polyline({{13, 8}, {6, 12}, {13, 16}}, true));
        break;
    case Glyph::GoToMark:
        p.drawPath(Polyline({{9, 4}, {5.5, 4}, {5.5, 20}, {9, 20}}));
        fill(Polyline({{19, 6}, {10, 12}, {19, 18}}, true));
        break;
    case Glyph::Convert:
        p.drawPath(Polyline({{4, 9}, {18, 9}}));
        p.drawPath(Polyline({{14.5, 5}, {18.5, 9}, {14.5, 13}}));
        p.drawPath(Polyline({{20, 15}, {6, 15}}));
        p.drawPath(Polyline({{9.5, 11}, {5.5, 15}, {9.5, 19}}));
        break;
    case Glyph::Minimize:
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    case Glyph::Close:
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    case Glyph::Check:
        p.drawPath(Polyline({{5, 12.5}, {10, 17.5}, {19, 7}}));
        break;
    case Glyph::Minus:
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    case Glyph::ChevronDown:
        p.drawPath(Polyline({{6.5, 9.5}, {12, 15}, {17.5, 9.5}}));
        break;
    case Glyph::FrameBack:
        // One frame back: a thin picture frame and a small arrow pointing left.
        p.drawPath(RoundRect(12.5, 6, 7, 12, 1));
        fill(Polyline({{10, 8}, {4, 12}, {10, 16}}, true));
        break;
    case Glyph::FrameForward:
        p.drawPath(RoundRect(4.5, 6, 7, 12, 1));
        fill(Polyline({{14, 8}, {20, 12}, {14, 16}}, true));
        break;
    case Glyph::ChevronLeft:
        p.drawPath(Polyline({{14.5, 6.5}, {9, 12}, {14.5, 17.5}}));
        break;
    case Glyph::ChevronRight:
        p.drawPath(Polyline({{9.5, 6.5}, {15, 12}, {9.5, 17.5}}));
        break;
    case Glyph::Film:
        p.drawPath(RoundRect(3.5, 4.5, 17, 15, 2));
        p.drawLine(QPointF(7.5, 4.5), QPointF(7.5, 19.5));
        p.drawLine(QPointF(16.5, 4.5), QPointF(16.5, 19.5));
        p.drawLine(QPointF(3.5, 12), QPointF(7.5, 12));
        p.drawLine(QPointF(16.5, 12), QPointF(20.5, 12));
        break;
    case Glyph::Note:
        p.drawPath(Polyline({{9, 17.5}, {9, 5}, {19, 3}, {19, 15.5}}));
        fill(Circle(6.6, 17.6, 2.6));
        fill(Circle(16.6, 15.6, 2.6));
        break;
    case Glyph::Tv:
        p.drawPath(RoundRect(2.5, 5, 19, 12.5, 2));
        p.drawLine(QPointF(8, 21), QPointF(16, 21));
        p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
        break;
    case Glyph::Player:
        p.drawPath(RoundRect(6, 2.5, 12, 19, 2.5));
        p.drawPath(RoundRect(8.2, 4.8, 7.6, 6.2, 1));
        p.drawPath(Circle(12, 16, 2.6));
        break;
    case Glyph::Tablet:
        p.drawPath(RoundRect(4.5, 2.5, 15, 19, 2.5));
        p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
    case Glyph::Phone:
        p.drawPath(RoundRect(7, 2.5, 10, 19, 2.5));
        p.drawLine(QPointF(10.8, 18.5), QPointF(13.2, 18.5));
        break;
    case Glyph::Wave:
        p.drawLine(QPointF(4, 10), QPointF(4, 14));
        p.drawLine(QPointF(8, 7), QPointF(8, 17));
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(16, 7.5), QPointF(16, 16.5));
        p.drawLine(QPointF(20, 10), QPointF(20, 14));
        break;
    case Glyph::Gamepad: {
        QPainterPath pad;
        pad.moveTo(7, 7.5);
        pad.lineTo(17, 7.5);
        pad.cubicTo(20.5, 7.5, 22, 12, 22, 15.5);
        pad.cubicTo(22, 19, 19, 19.5, 17.5, 17);
        pad.lineTo(16, 15);
        pad.lineTo(8, 15);
        pad.lineTo(6.5, 17);
        pad.cubicTo(5, 19.5, 2, 19, 2, 15.5);
        pad.cubicTo(2, 12, 3.5, 7.5, 7, 7.5);
        pad.closeSubpath();
        p.drawPath(pad);
        p.drawLine(QPointF(7.5, 9.8), QPointF(7.5, 13.2));
        p.drawLine(QPointF(5.8, 11.5), QPointF(9.2, 11.5));
        fill(Circle(16.5, 11.5, 1.1));
        break;
    }
    case Glyph::Animation:
        p.drawPath(RoundRect(3.5, 3.5, 17, 17, 3));
        fill(Polyline({{10, 8}, {16, 12}, {10, 16}}, true));
        break;
    case Glyph::Hd: {
        p.drawPath(RoundRect(2.5, 5, 19, 14, 2.5));
        QFont font = Font(8.5, QFont::Bold);
        // Font rounds 8.5 up; the pixel size is then set to 9 explicitly. The text uses the
        // current pen, so it takes the glyph colour.
        font.setPixelSize(9);
        p.setFont(font);
        p.drawText(QRectF(2.5, 5, 19, 14), Qt::AlignCenter, QStringLiteral("HD"));
        break;
    }
    case Glyph::Info:
        p.drawPath(Circle(12, 12, 9));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        fill(Circle(12, 7.6, 0.9));
        break;
    }
    p.restore();
}

void WindowFrame(QPainter& p, const QRectF& r)
{
    using namespace skin;
    QPainterPath shape;
    shape.addRoundedRect(r, kCornerRadius, kCornerRadius);
    p.save();
    // Clipping to the rounded shape lets the body, band and separator be filled as plain rects
    // while still getting rounded corners.
    p.setClipPath(shape);
    p.fillRect(r, Rgb(color::kSurface));
    // The gradient runs from y = 0 to the band height in painter coordinates.
    QLinearGradient band(0, 0, 0, kTitleBandHeight);
    band.setColorAt(0, Rgb(0x243244));
    band.setColorAt(1, Rgb(color::kHeader));
    p.fillRect(QRectF(r.left(), r.top(), r.width(), kTitleBandHeight), band);
    // A one-pixel line on the last row of the title band separates it from the body.
    p.fillRect(QRectF(r.left(), r.top() + kTitleBandHeight - 1, r.width(), 1), Rgb(0x0F1620));
    p.restore();
    p.save();
    p.setPen(QPen(Rgb(0x0F1620, 90), 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the 1 px outline falls on pixel centres, with the radius reduced to
    // stay concentric with the clip.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    p.restore();
}

void Panel(QPainter& p, const QRectF& r, qreal headerHeight, qreal radius)
{
    using namespace skin;
    FillRounded(p, r, radius, Rgb(color::kPanel), Rgb(color::kLine));
    if (headerHeight > 0) {
        QPainterPath clip;
        // The clip is inset by one pixel so the header fill stops inside the border that
        // FillRounded has already drawn.
        clip.addRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        p.save();
        p.setClipPath(clip);
        p.fillRect(QRectF(r.left(), r.top(), r.width(), headerHeight), Rgb(color::kPanelAlt));
        p.fillRect(QRectF(r.left(), r.top() + headerHeight - 1, r.width(), 1), Rgb(color::kLine));
        p.restore();
    }
}

void VideoWell(QPainter& p, const QRectF& r, qreal radius)
{
    using namespace skin;
    FillRounded(p, r, radius, Rgb(color::kVideoWell), Rgb(0x000000, 60));
}

void ProgramMark(QPainter& p, const QRectF& r)
{
    using namespace skin;
    // The mark is designed on a 256-unit square and scaled uniformly by the width, so r's height
    // is not used.
    const qreal s = r.width() / 256.0;
    p.save();
    p.translate(r.topLeft());
    p.scale(s, s);
    // Rounded square with a deep blue gradient.
    QLinearGradient bg(0, 0, 256, 256);
    bg.setColorAt(0, Rgb(0x4A86E0));
    bg.setColorAt(1, Rgb(0x1E3F7A));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 54, 54);
    // A disc: light ring with a hole, a soft sheen.
    QRadialGradient disc(QPointF(112, 118), 86);
    disc.setColorAt(0, Rgb(0xFFFFFF));
    disc.setColorAt(0.75, Rgb(0xE8EEF7));
    disc.setColorAt(1, Rgb(0xC9D6EA));
    p.setBrush(disc);
    QPainterPath ring;
    ring.addEllipse(QPointF(112, 128), 78, 78);
    QPainterPath hole;
    hole.addEllipse(QPointF(112, 128), 18, 18);
    // Subtracting the hole leaves a real opening through which the square shows.
    p.drawPath(ring.subtracted(hole));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Rgb(0x9FB4D6), 3));
    p.drawEllipse(QPointF(112, 128), 30, 30);
    // The play arrow leaving the disc.
    QPainterPath arrow;
    arrow.moveTo(150, 88);
    arrow.lineTo(222, 128);
    arrow.lineTo(150, 168);
    arrow.closeSubpath();
    // The thick round-joined pen gives the filled arrow a dark rim that overlaps the disc edge.
    p.setPen(QPen(Rgb(0x1E3F7A), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Rgb(0xF5B83D));
    p.drawPath(arrow);
    p.restore();
}

} // namespace art
