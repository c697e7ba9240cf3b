/*
 * Builds the skinned message window and the SkinMessageBoxes calls that show it modally. The
 * constructor splits the text at its first newline into a headline and a detail, then lays buttons
 * out from the right. A click stores that button's index in m_chosen, which starts at the last
 * button, so any other way of closing answers the last one. Show, Ask and Choose each create a
 * window on the stack, run exec, and read the answer afterwards; Ask counts index 0 as yes.
 */
#include "ui/MessageBoxes.h"

#include <QPainter>

#include "ui/CMyButton.h"
#include "ui/CMyStatic.h"
#include "ui/model/SkinLayout.h"

namespace {

QRect Q(const skin::Rect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

// A button of the message window: the label-less strip with its label written over it.
class LabelButton : public CMyButton {
public:
    LabelButton(const QString& label, bool primary, QWidget* parent) : CMyButton(label, parent), m_primary(primary) {}

protected:
    // The label is drawn over the painted strip. Face 3 always gets the faint ink; on a secondary
    // button any face other than 0 gets the pressed accent; otherwise primary ink is white. Face 2
    // shifts the text half a pixel down.
    void paintEvent(QPaintEvent* event) override
    {
        CMyButton::paintEvent(event);
        QPainter painter(this);
        painter.setFont(SkinFont(skin::kFontPixelSize, QFont::DemiBold));
        const int face = FaceIndex();
        QColor ink = SkinColor(m_primary ? 0xFFFFFF : skin::color::kInk);
        if (face == 3)
            ink = SkinColor(skin::color::kInkFaint);
        else if (!m_primary && face != 0)
            ink = SkinColor(skin::color::kAccentPressed);
        painter.setPen(ink);
        painter.drawText(QRectF(rect()).translated(0, face == 2 ? 0.5 : 0.0), Qt::AlignCenter, text());
    }

private:
    bool m_primary;
};

} // namespace

// With an empty button list m_chosen starts at -1.
CMessageWnd::CMessageWnd(const SkinFiles& skin, const QString& text, const QStringList& buttons, QWidget* owner)
    : CSkinDialog(skin, owner), m_chosen(static_cast<int>(buttons.size()) - 1)
{
    using namespace skin::message_box;
    SetBackground(QStringLiteral("messagebox.png"));
    // "Open DVD error\nthe image is cut short" gives headline "Open DVD error" and detail "the
    // image is cut short". With no newline the whole text is the headline, placed in the
    // kHeadlineAlone box.
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    const QString headline = newline < 0 ? text : text.left(newline);
    const QString detail = newline < 0 ? QString() : text.mid(newline + 1).trimmed();
    setWindowTitle(headline);
    setAccessibleName(headline);
    m_headline = AddText(headline, Q(detail.isEmpty() ? kHeadlineAlone : kHeadline));
    m_headline->setFont(SkinFont(15, QFont::DemiBold));
    m_headline->setWordWrap(true);
    if (!detail.isEmpty()) {
        m_detail = AddText(detail, Q(kDetail), true);
        m_detail->setWordWrap(true);
        m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // From the right: the last button (the one that changes nothing) rightmost.
    int right = kButtonsRight;
    // Walking backwards puts the last button's right edge at kButtonsRight, with each earlier
    // button kButton.width + kButtonGap further left. Prepending keeps m_buttons in the order of
    // `buttons`, so Button(i) answers index i.
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const bool primary = i == 0;
        auto* button = new LabelButton(buttons[i], primary, this);
        // When SetImage returns false, the button is still given its place and size by hand.
        if (!button->SetImage(Skin().Path(primary ? QStringLiteral("msgbutton1.png") : QStringLiteral("msgbutton2.png")),
                              right - kButton.width, kButtonsTop))
            button->setGeometry(right - kButton.width, kButtonsTop, kButton.width, kButton.height);
        button->setFocusPolicy(Qt::StrongFocus);
        right -= kButton.width + kButtonGap;
        // Each lambda captures its own i, which becomes the answer read by Chosen.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            m_chosen = static_cast<int>(i);
            accept();
        });
        m_buttons.prepend(button);
    }
    // The last button is made the default and takes focus.
    if (!m_buttons.isEmpty()) {
        SetDefaultButton(m_buttons.back());
        m_buttons.back()->setFocus();
    }
}

QString CMessageWnd::Headline() const
{
    return m_headline->text();
}

QString CMessageWnd::Detail() const
{
    return m_detail ? m_detail->text() : QString();
}

void SkinMessageBoxes::Show(QWidget* parent, const QString& text)
{
    CMessageWnd window(m_skin, text, {QStringLiteral("OK")}, parent);
    window.exec();
}

bool SkinMessageBoxes::Ask(QWidget* parent, const QString& text, const QString& yes, const QString& no)
{
    return Choose(parent, text, {yes, no}) == 0;
}

int SkinMessageBoxes::Choose(QWidget* parent, const QString& text, const QStringList& buttons)
{
    CMessageWnd window(m_skin, text, buttons, parent);
    window.exec();
    // Read after exec returns; the window's value still holds once the dialog is closed.
    return window.Chosen();
}
