// The profile selector's bitmaps in Skin/: the face of the selector button, the pane's footer
// pieces, a title picture per category and a picture per entry. Bitmaps carry no alpha, so
// they are painted on white, which the pane treats as transparent; white inside a picture is
// written as 0xFEFEFE to stay visible.
#include "ui/artwork/Art.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QSet>

#include <cstdio>

#include "profiles/ProfileCatalogue.h"

namespace art {

namespace {

using namespace skin;

// The colour of glyphs and labels on the tiles.
const QColor kInside = QColor(0xFE, 0xFE, 0xFE);

struct Family {
    uint32_t color;
    std::optional<Glyph> glyph;
};

// Colours by kind of output, so that the pane reads as groups.
constexpr uint32_t kVideo = 0x316AC5;
constexpr uint32_t kAudio = 0x7A4FC4;
constexpr uint32_t kHd = 0x0F8A7E;
constexpr uint32_t kApple = 0x4A5568;
constexpr uint32_t kPhone = 0x2F9E62;
constexpr uint32_t kFlash = 0xD9822B;
constexpr uint32_t kPlayer = 0xB8612A;
constexpr uint32_t kConsole = 0x5A5FD0;
constexpr uint32_t kOwn = 0xB0487A;     // profiles of one's own

// One entry tile. When glyph is set, the hd flag is ignored because EntryPicture checks the glyph
// first.
struct EntryArt {
    const char* file;
    const char* label;
    uint32_t color;
    std::optional<Glyph> glyph;
    bool hd = false;
};

// Each file is written under Skin. MakeSelector compares these names exactly with the catalogue,
// so letter case must match it.
const EntryArt kEntryArt[] = {
    {"ASF.bmp", "ASF", kVideo, {}}, {"AVI.bmp", "AVI", kVideo, {}}, {"DV.bmp", "DV", kVideo, {}},
    {"DVD.bmp", "DVD", kVideo, {}}, {"DIVX.bmp", "DivX", kVideo, {}}, {"AVC.bmp", "H.264", kVideo, {}},
    {"MOV.bmp", "MOV", kVideo, {}}, {"MP4.bmp", "MP4", kVideo, {}}, {"MPEG.bmp", "MPG1", kVideo, {}},
    {"MPEG2.bmp", "MPG2", kVideo, {}}, {"WMV.bmp", "WMV", kVideo, {}}, {"MKV.bmp", "MKV", kVideo, {}},
    {"aac.bmp", "AAC", kAudio, {}}, {"ac3.bmp", "AC3", kAudio, {}}, {"aiff.bmp", "AIFF", kAudio, {}},
    {"m4a.bmp", "M4A", kAudio, {}}, {"mp2.bmp", "MP2", kAudio, {}}, {"mp3.bmp", "MP3", kAudio, {}},
    {"ogg.bmp", "OGG", kAudio, {}}, {"wav.bmp", "WAV", kAudio, {}}, {"wma.bmp", "WMA", kAudio, {}},
    {"OGG.bmp", "OGG", kAudio, Glyph::Wave}, {"flac.bmp", "FLAC", kAudio, Glyph::Wave},
    {"TV.bmp", "TV", kApple, Glyph::Tv},
    {"HD ASF.bmp", "ASF", kHd, {}, true}, {"HD AVI.bmp", "AVI", kHd, {}, true}, {"HD DIVX.bmp", "DivX", kHd, {}, true},
    {"HD AVC.bmp", "H.264", kHd, {}, true}, {"HD MOV.bmp", "MOV", kHd, {}, true}, {"HD MPEG2.bmp", "MPG2", kHd, {}, true},
    {"HD MPEG4.bmp", "MP4", kHd, {}, true}, {"HD WMV.bmp", "WMV", kHd, {}, true},
    {"ipod.bmp", "iPod", kApple, Glyph::Player}, {"iPod tv.bmp", "iPod", kApple, Glyph::Tv},
    {"ipod touch.bmp", "touch", kApple, Glyph::Phone}, {"IPAD35.bmp", "iPad", kApple, Glyph::Tablet},
    {"iPhone.bmp", "iPhone", kApple, Glyph::Phone},
    {"3GPP.bmp", "3GP", kPhone, Glyph::Phone}, {"3GPP2.bmp", "3GP2", kPhone, Glyph::Phone},
    {"blackberry.bmp", "BB", kPhone, Glyph::Phone}, {"Android.bmp", "Droid", kPhone, Glyph::Phone},
    {"motoroal cliq.bmp", "CLIQ", kPhone, Glyph::Phone}, {"motorola droid.bmp", "Droid", kPhone, Glyph::Phone},
    {"nexus one.bmp", "Nexus", kPhone, Glyph::Phone}, {"samsung.bmp", "i7500", kPhone, Glyph::Phone},
    {"flv.bmp", "FLV", kFlash, {}}, {"swf.bmp", "SWF", kFlash, {}}, {"f4v.bmp", "F4V", kFlash, {}},
    {"archos.bmp", "Archos", kPlayer, Glyph::Player}, {"zen.bmp", "ZEN", kPlayer, Glyph::Player},
    {"IRIVER.bmp", "iRiver", kPlayer, Glyph::Player}, {"ZUNE.bmp", "Zune", kPlayer, Glyph::Player},
    {"PS3.bmp", "PS3", kConsole, Glyph::Gamepad}, {"PSP.bmp", "PSP", kConsole, Glyph::Gamepad},
    {"wii.bmp", "Wii", kConsole, Glyph::Gamepad}, {"XBOX.bmp", "360", kConsole, Glyph::Gamepad},
    {"HE COPY.bmp", "COPY", kHd, {}, true}, {"HE HEVC.bmp", "HEVC", kHd, {}, true},
    {"HE AV1.bmp", "AV1", kHd, {}, true}, {"HE VP9.bmp", "VP9", kHd, {}, true}, {"HE AVC.bmp", "H.264", kHd, {}, true},
    {kUserEntryPicture, "MINE", kOwn, Glyph::Sliders},
};

struct CategoryArt {
    const char* file;
    uint32_t color;
    Glyph glyph;
};

// The last entry moves the pointer past the first six characters of the catalogue's path, so only
// the file name remains.
const CategoryArt kCategoryArt[] = {
    {"General Video Title.bmp", kVideo, Glyph::Film}, {"General Audio Title.bmp", kAudio, Glyph::Note},
    {"TV Title.bmp", kApple, Glyph::Tv}, {"HD Title.bmp", kHd, Glyph::Hd},
    {"iPod Title.bmp", kApple, Glyph::Player}, {"iPad Title.bmp", kApple, Glyph::Tablet},
    {"iPhone Title.bmp", kApple, Glyph::Phone}, {"LS Title.bmp", kAudio, Glyph::Wave},
    {"Mobile Phone Title.bmp", kPhone, Glyph::Phone}, {"Android Title.bmp", kPhone, Glyph::Phone},
    {"Picture Title.bmp", kFlash, Glyph::Animation}, {"PMP Title.bmp", kPlayer, Glyph::Player},
    {"PS3 Title.bmp", kConsole, Glyph::Gamepad}, {"PSP Title.bmp", kConsole, Glyph::Gamepad},
    {"WD Title.bmp", kConsole, Glyph::Gamepad}, {"XBOX Title.bmp", kConsole, Glyph::Gamepad},
    {"Zune Title.bmp", kPlayer, Glyph::Player}, {"HE Title.bmp", kHd, Glyph::Hd},
    {kUserCategoryPicture + 6, kOwn, Glyph::Sliders},   // "/Skin/My Title.bmp"
};

// A white background with the coloured tile inset by 2 px, shaded from 12% lighter at the top to
// the base colour. There are three layouts: a glyph above a small label, an "HD" line above a
// label, or a label alone centred in larger type.
void EntryPicture(Writer& w, const EntryArt& art)
{
    w.Save(QStringLiteral("Skin"), QString::fromUtf8(art.file), selector::kEntryPicture, [&art](QPainter& p, const QRectF& r) {
        p.fillRect(r, Qt::white);
        const QRectF tile = r.adjusted(2, 2, -2, -2);
        QLinearGradient g(tile.topLeft(), tile.bottomLeft());
        g.setColorAt(0, Rgb(art.color).lighter(112));
        g.setColorAt(1, Rgb(art.color));
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(tile, 9, 9);
        p.restore();
        const QString label = QString::fromUtf8(art.label);
        if (art.glyph) {
            DrawGlyph(p, *art.glyph, QRectF(tile.center().x() - 9, tile.top() + 4, 18, 18), kInside, 1.7);
            // Labels are fitted to the tile width minus 6 px, shrinking from the start size until
            // they fit, down to FittingFont's minimum.
            Text(p, QRectF(tile.left() + 2, tile.top() + 23, tile.width() - 4, 14), label,
                 FittingFont(label, tile.width() - 6, 11, QFont::Bold), kInside);
        } else if (art.hd) {
            Text(p, QRectF(tile.left(), tile.top() + 5, tile.width(), 11), QStringLiteral("HD"),
                 Font(9.5, QFont::Bold), QColor(0xFE, 0xFE, 0xFE, 200));
            Text(p, QRectF(tile.left() + 2, tile.top() + 17, tile.width() - 4, 18), label,
                 FittingFont(label, tile.width() - 6, 13, QFont::Bold), kInside);
        } else {
            Text(p, tile.adjusted(2, 0, -2, 0), label, FittingFont(label, tile.width() - 6, 14, QFont::Bold), kInside);
        }
    });
}

void CategoryPicture(Writer& w, const CategoryArt& art)
{
    // A rounded colour block over white, with the glyph filling the block less 3 px on each side.
    w.Save(QStringLiteral("Skin"), QString::fromUtf8(art.file), selector::kCategoryPicture, [&art](QPainter& p, const QRectF& r) {
        p.fillRect(r, Qt::white);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Rgb(art.color));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
        p.restore();
        DrawGlyph(p, art.glyph, r.adjusted(3, 3, -3, -3), kInside, 1.5);
    });
}

void Footer(Writer& w)
{
    using namespace selector;
    // The shared background for footer pieces: a vertical gradient with a one-pixel line along the
    // top.
    auto footer = [](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, Rgb(color::kPanelAlt));
        g.setColorAt(1, Rgb(0xEDF1F5));
        p.fillRect(r, g);
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), Rgb(color::kLine));
    };
    w.Save(QStringLiteral("Skin"), QStringLiteral("Bottom.bmp"), kBottom, footer);
    w.Save(QStringLiteral("Skin"), QStringLiteral("Bottom_L.bmp"), kBottomLeft, [&](QPainter& p, const QRectF& r) {
        footer(p, r);
        p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), Rgb(color::kLine));
    });
    w.Save(QStringLiteral("Skin"), QStringLiteral("Bottom_R.bmp"), kBottomRight, [&](QPainter& p, const QRectF& r) {
        footer(p, r);
        // QRectF's right() is the left edge plus the width, so subtracting 1 puts the line in the
        // last pixel column.
        p.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), Rgb(color::kLine));
    });
    w.Save(QStringLiteral("Skin"), QStringLiteral("Bottom_B.bmp"), kBottomButton, [&](QPainter& p, const QRectF& r) {
        // The corners outside the rounded button get this fill instead of white, so they are not
        // dropped as transparent.
        p.fillRect(r, Rgb(0xF1F4F7));
        FillRounded(p, r, 5, Rgb(0xFEFEFE), Rgb(0xC4CDD8));
    });
    w.Save(QStringLiteral("Skin"), QStringLiteral("button.bmp"), kFace, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, Qt::white);
        FillRounded(p, r, 5, Rgb(0xFEFEFE), Rgb(0xBCC6D2));
        // The right 26 px form a separate section, divided by a thin line and holding the chevron.
        const qreal split = r.width() - 26;
        p.fillRect(QRectF(split, 4, 1, r.height() - 8), Rgb(color::kLine));
        DrawGlyph(p, Glyph::ChevronDown, QRectF(split + 5, r.center().y() - 8, 16, 16), Rgb(color::kInkSoft), 1.6);
    });
}

} // namespace

// Writes every footer piece, entry and category picture, and records each file name. It then
// checks the catalogue against those names. Writing continues regardless of the result; the return
// value is false if any named picture has no artwork.
bool MakeSelector(Writer& w)
{
    Footer(w);
    QSet<QString> made;
    for (const EntryArt& art : kEntryArt) {
        EntryPicture(w, art);
        made.insert(QString::fromUtf8(art.file));
    }
    for (const CategoryArt& art : kCategoryArt) {
        CategoryPicture(w, art);
        made.insert(QString::fromUtf8(art.file));
    }
    // Every picture the catalogue names must have artwork; a new entry without it is an error of
    // this program, not an empty space in the pane.
    bool complete = true;
    for (const CatalogueCategory& category : PaneCategories()) {
        // Category title pictures are named by path in the catalogue, so only the part after the
        // last slash is compared; entry pictures are compared as they stand.
        const QString title = QString::fromUtf8(category.titlePicture).section(QLatin1Char('/'), -1);
        if (!made.contains(title)) {
            std::fprintf(stderr, "zdr-artwork: no artwork for the category picture %s\n", qPrintable(title));
            complete = false;
        }
        for (const CatalogueEntry& entry : category.entries) {
            if (!made.contains(QString::fromUtf8(entry.picture))) {
                std::fprintf(stderr, "zdr-artwork: no artwork for the entry picture %s\n", entry.picture);
                complete = false;
            }
        }
    }
    return complete;
}

} // namespace art
