/*
 * Builds the countdown shown before a shut-down. The constructor lays out the headline, the text
 * line and the Cancel button, and leaves the timer idle. showEvent starts the timer. Each Tick
 * lowers m_left, rewrites the text and repaints, until the count reaches zero and the dialog is
 * accepted. paintEvent draws the part of the time still left as a bar.
 */
#include "ui/CCountdownDlg.h"

#include <QPainter>

#include <algorithm>

#include "ui/CMyButton.h"
#include "ui/CMyStatic.h"
#include "ui/model/SkinLayout.h"

namespace {

QRect Q(const skin::Rect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

} // namespace

CCountdownDlg::CCountdownDlg(const SkinFiles& skin, int seconds, QWidget* owner, int tickMs)
    : CSkinDialog(skin, owner), m_seconds(std::max(1, seconds)), m_left(m_seconds)
{
    using namespace skin::countdown;
    setWindowTitle(QStringLiteral("Shut Down"));
    setAccessibleName(QStringLiteral("Shut Down"));
    SetBackground(QStringLiteral("shutdownbk.png"));
    auto* headline = AddText(QStringLiteral("The conversion is done"), Q(kHeadline));
    headline->setFont(SkinFont(16, QFont::DemiBold));
    m_text = AddText(QString(), Q(kText), true);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cancel = AddButton(QStringLiteral("cancel.png"), QPoint(kCancel.x, kCancel.y), QStringLiteral("Cancel"));
    m_cancel->setToolTip(QStringLiteral("Keep the computer on"));
    // Cancel rejects, so only the count running out ever accepts.
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    SetDefaultButton(m_cancel);
    m_cancel->setFocus();
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &CCountdownDlg::Tick);
    ShowLeft();
}

QString CCountdownDlg::Text() const
{
    return m_text->text();
}

void CCountdownDlg::showEvent(QShowEvent* event)
{
    CSkinDialog::showEvent(event);
    // The guard keeps a second show from restarting the timer, which would throw away the part of
    // a second already counted.
    if (!m_timer.isActive())
        m_timer.start();
}

void CCountdownDlg::Tick()
{
    // With 30 seconds, the 30th tick brings m_left to 0 and accepts, so the text never reads 0;
    // with 1 second the first tick accepts.
    if (--m_left <= 0) {
        m_timer.stop();
        accept();
        return;
    }
    ShowLeft();
    update();
}

void CCountdownDlg::ShowLeft()
{
    m_text->setText(m_left == 1 ? QStringLiteral("The computer will shut down in 1 second.")
                                : QStringLiteral("The computer will shut down in %1 seconds.").arg(m_left));
    m_text->setAccessibleName(m_text->text());
}

void CCountdownDlg::paintEvent(QPaintEvent* event)
{
    CSkinDialog::paintEvent(event);
    // The time left as a bar that empties towards the end.
    using namespace skin::countdown;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bar(kBar.x, kBar.y, kBar.width, kBar.height);
    painter.setBrush(SkinColor(skin::color::kLine));
    painter.drawRoundedRect(bar, kBar.height / 2.0, kBar.height / 2.0);
    QRectF left = bar;
    // The filled width is the fraction left, worked in floating point because bar.width() is
    // qreal: 12 of 30 seconds fills 12/30 of the bar.
    left.setWidth(bar.width() * m_left / m_seconds);
    painter.setBrush(SkinColor(skin::color::kAccent));
    painter.drawRoundedRect(left, kBar.height / 2.0, kBar.height / 2.0);
}
