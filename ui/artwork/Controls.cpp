// Slider tracks, fills and thumbs, the range marker and the progress tiles.
#include "ui/artwork/Art.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace art {

namespace {

using namespace skin;

// Groove thickness shared by tracks, fills and the effect slider, so a fill lines up exactly with
// its track.
constexpr qreal kGroove = 6;

// A groove kGroove high, centred vertically and inset one pixel at each side. For a 200x16 picture
// at the origin it spans x 1 to 199 and y 5 to 11.
QRectF Groove(const QRectF& r)
{
    return QRectF(r.left() + 1, r.center().y() - kGroove / 2, r.width() - 2, kGroove);
}

void Track(Writer& w, const QString& name, int width)
{
    // Track pictures are as tall as the thumb, so track and thumb share one vertical centre; only
    // the width varies per slider.
    w.Save(QStringLiteral("skin"), name, {width, kThumb.height}, [](QPainter& p, const QRectF& r) {
        const QRectF g = Groove(r);
        FillRounded(p, g, kGroove / 2, Rgb(0xDCE2E9), Rgb(0xC7D0DA), 1);
    });
}

void Fill(Writer& w, const QString& name, int width)
{
    // The same groove in an accent gradient, lighter at the top, so it lines up with the matching
    // track picture.
    w.Save(QStringLiteral("skin"), name, {width, kThumb.height}, [](QPainter& p, const QRectF& r) {
        const QRectF g = Groove(r);
        QLinearGradient gradient(g.topLeft(), g.bottomLeft());
        gradient.setColorAt(0, Rgb(color::kAccentHover));
        gradient.setColorAt(1, Rgb(color::kAccent));
        p.save();
        p.setPen(QPen(Rgb(color::kAccentPressed, 150), 1));
        p.setBrush(gradient);
        // The half-pixel inset keeps the one-pixel outline sharp; a corner radius of half the
        // groove rounds the ends fully.
        p.drawRoundedRect(g.adjusted(0.5, 0.5, -0.5, -0.5), kGroove / 2, kGroove / 2);
        p.restore();
    });
}

} // namespace

void MakeControls(Writer& w)
{
    // Each slider gets a track (…1.png) and a fill (…2.png) of the same width.
    Track(w, QStringLiteral("sliderbk_main1.png"), main_window::kSeekSlider.width);
    Fill(w, QStringLiteral("sliderbk_main2.png"), main_window::kSeekSlider.width);
    Track(w, QStringLiteral("sliderbk_crop1.png"), editor::kPositionSlider.width);
    Fill(w, QStringLiteral("sliderbk_crop2.png"), editor::kPositionSlider.width);
    Track(w, QStringLiteral("sliderbk1.png"), editor::kVolumeSlider.width);
    Fill(w, QStringLiteral("sliderbk2.png"), editor::kVolumeSlider.width);

    // The effect sliders use one picture as track and fill: a groove with a mark at its middle,
    // where the neutral value sits.
    w.Save(QStringLiteral("skin"), QStringLiteral("bg2-2.png"), editor::kEffectSlider, [](QPainter& p, const QRectF& r) {
        const QRectF g = Groove(r);
        FillRounded(p, g, kGroove / 2, Rgb(0xDCE2E9), Rgb(0xC7D0DA), 1);
        // The neutral mark is a 1.5-pixel line at the exact centre, leaving 2 pixels clear at top
        // and bottom.
        p.fillRect(QRectF(r.center().x() - 0.75, r.top() + 2, 1.5, r.height() - 4), Rgb(0xA7B3C1));
    });

    w.Save(QStringLiteral("skin"), QStringLiteral("thumb.png"), kThumb, [](QPainter& p, const QRectF& r) {
        // Inset 1.5 so the 2-pixel ring stays inside the picture. Painted as a shadow one pixel
        // down, then a white disc with an accent ring, then a centre dot of radius 2.5.
        const QRectF knob = r.adjusted(1.5, 1.5, -1.5, -1.5);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Rgb(0x000000, 30));
        p.drawEllipse(knob.translated(0, 1));
        p.setPen(QPen(Rgb(color::kAccent), 2));
        p.setBrush(Rgb(0xFFFFFF));
        p.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(Qt::NoPen);
        p.setBrush(Rgb(color::kAccent));
        p.drawEllipse(r.center(), 2.5, 2.5);
        p.restore();
    });

    w.Save(QStringLiteral("skin"), QStringLiteral("kuang-2.png"), kEffectThumb, [](QPainter& p, const QRectF& r) {
        const QRectF body = r.adjusted(1, 1, -1, -1);
        // A rounded box with a shadow one pixel down and a centre line that leaves 5 pixels clear
        // at each end.
        FillRounded(p, body.translated(0, 1), 3, Rgb(0x000000, 28));
        FillRounded(p, body, 3, Rgb(0xFFFFFF), Rgb(color::kAccent), 1.5);
        p.fillRect(QRectF(r.center().x() - 0.75, r.top() + 5, 1.5, r.height() - 10), Rgb(color::kAccent));
    });

    // The range marker: a flag pointing up at the position slider above it.
    w.Save(QStringLiteral("skin"), QStringLiteral("select.png"), kMarker, [](QPainter& p, const QRectF& r) {
        QPainterPath flag;
        // The point is at the top centre; the sides drop straight from 6 pixels below the top to 2
        // above the bottom.
        flag.moveTo(r.center().x(), r.top() + 1);
        flag.lineTo(r.right() - 1, r.top() + 6);
        flag.lineTo(r.right() - 1, r.bottom() - 2);
        flag.lineTo(r.left() + 1, r.bottom() - 2);
        flag.lineTo(r.left() + 1, r.top() + 6);
        flag.closeSubpath();
        p.save();
        p.setPen(QPen(Rgb(color::kAccentPressed), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Rgb(color::kAccent));
        p.drawPath(flag);
        p.setPen(QPen(Rgb(0xFFFFFF, 200), 1));
        // A translucent white line down the middle marks the exact position.
        p.drawLine(QPointF(r.center().x(), r.top() + 6), QPointF(r.center().x(), r.bottom() - 5));
        p.restore();
    });

    // Progress tiles: repeated across the bar, so the stripes meet from one tile to the next.
    auto tile = [&](const QString& name, uint32_t top, uint32_t bottom) {
        w.Save(QStringLiteral("skin"), name, kProgressTile, [=](QPainter& p, const QRectF& r) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, Rgb(top));
            g.setColorAt(1, Rgb(bottom));
            p.fillRect(r, g);
            p.save();
            p.setClipRect(r);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 34));
            // Stripes start one tile height left of the tile and step by the tile width, with the
            // clip trimming everything outside. Each stripe is half a tile wide and slants one
            // height to the right. Because the period equals the tile width, a stripe cut at the
            // right edge continues on the next tile's left.
            for (qreal x = -r.height(); x < r.width() + r.height(); x += r.width()) {
                QPainterPath stripe;
                stripe.moveTo(x, r.bottom());
                stripe.lineTo(x + r.width() / 2, r.bottom());
                stripe.lineTo(x + r.width() / 2 + r.height(), r.top());
                stripe.lineTo(x + r.height(), r.top());
                stripe.closeSubpath();
                p.drawPath(stripe);
            }
            p.restore();
        });
    };
    tile(QStringLiteral("progress1.png"), color::kAccentHover, color::kAccent);
    // The second tile runs from a lighter green down to the success colour.
    tile(QStringLiteral("progress2.png"), 0x3DB574, color::kSuccess);
}

} // namespace art
