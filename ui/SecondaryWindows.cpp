/*
 * Builds three skinned dialogs: the end-of-run message, the about window and the stream properties
 * window. CMsgDlg starts as the plain completion picture with an OK button. ShowOutcome then
 * replaces the background, moves OK, and adds a headline, a count line and a scrolling rich-text
 * list of titles. CAboutDlg points both links at the help page and writes that address into the
 * site settings. CProperties formats the media record once and keeps each value widget under its
 * visible label for ValueText.
 */
#include "ui/SecondaryWindows.h"

#include <QLabel>
#include <QScrollArea>

#include "ui/CHyperLink.h"
#include "ui/CMyButton.h"
#include "ui/CMyStatic.h"
#include "ui/WebAddress.h"
#include "ui/model/SkinLayout.h"

namespace {

QPoint P(const skin::Point& point)
{
    return QPoint(point.x, point.y);
}

QRect Q(const skin::Rect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

} // namespace

CMsgDlg::CMsgDlg(const SkinFiles& skin, QWidget* owner, int) : CSkinDialog(skin, owner)
{
    setWindowTitle(QStringLiteral("Conversion completed"));
    SetBackground(QStringLiteral("converterok_bg.png"));
    // m_ok is created here because ShowOutcome moves it.
    m_ok = AddButton(QStringLiteral("ok2.png"), P(skin::message::kOk), QStringLiteral("OK"));
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    SetDefaultButton(m_ok);
    m_ok->setFocus();
}

void CMsgDlg::ShowFailures(int converted, const QStringList& failures)
{
    // Every listed line is counted as a failure, with no losses.
    ShowOutcome(converted, static_cast<int>(failures.size()), 0, failures);
}

void CMsgDlg::ShowOutcome(int converted, int failed, int lossy, const QStringList& lines)
{
    using namespace skin::message_failed;
    // An empty list leaves the completed form: IsFailedForm stays false and the texts stay empty.
    if (lines.isEmpty())
        return;
    m_failedForm = true;
    // A list where nothing failed or lost anything (a queue's jobs) is the plain completion.
    const bool clean = failed == 0 && lossy == 0;
    // Any failure picks the fail picture; otherwise no losses picks the list picture, and losses
    // alone pick the loss picture.
    SetBackground(failed > 0 ? QStringLiteral("converterfail_bg.png")
                  : clean    ? QStringLiteral("converterlist_bg.png")
                             : QStringLiteral("converterloss_bg.png"));
    m_ok->move(P(kOk));
    // `converted` already includes the lossy titles. Converted 3, failed 1, lossy 1 gives "3 of 4
    // titles converted, 1 with losses, 1 failed:".
    const int tried = converted + failed;
    // Checked in order: a clean run, losses only, nothing converted, and then partial. Converted 0
    // with failed 2 gives "No title was converted".
    m_headline = AddText(clean            ? QStringLiteral("Conversion completed")
                         : failed == 0    ? QStringLiteral("Converted with losses")
                         : converted == 0 ? QStringLiteral("No title was converted")
                                          : QStringLiteral("Some titles were not converted"),
                         Q(kHeadline));
    m_headline->setFont(SkinFont(16, QFont::DemiBold));
    QString summary = QStringLiteral("%1 of %2 %3 converted")
                          .arg(converted)
                          .arg(tried)
                          .arg(tried == 1 ? QStringLiteral("title") : QStringLiteral("titles"));
    if (lossy > 0)
        summary += QStringLiteral(", %1 with losses").arg(lossy);
    if (failed > 0)
        summary += QStringLiteral(", %1 failed").arg(failed);
    m_summary = AddText(summary + QLatin1Char(':'), Q(kSummary), true);
    // One title a paragraph: the title in bold, what became of it on the line below.
    QString html;
    for (const QString& line : lines) {
        // Splits at the first ": " after position 0. "Title_01 of WEDDING: Done" becomes a bold
        // "Title_01 of WEDDING" with "Done" below it. A line with no such separator, or one
        // starting with it, is all title. Both parts are escaped, so markup in names shows as
        // plain text. The placeholders fill in number order, so %3 takes the colour.
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        const QString title = colon > 0 ? line.left(colon) : line;
        const QString why = colon > 0 ? line.mid(colon + 2) : QString();
        html += QStringLiteral("<p style=\"margin:0 0 6px 0\"><b>%1</b><br><span style=\"color:%3\">%2</span></p>")
                    .arg(title.toHtmlEscaped(), why.toHtmlEscaped(), SkinColor(skin::color::kInkSoft).name());
    }
    // The plain lines are kept for FailureList and the accessible description.
    m_failureText = lines.join(QLatin1Char('\n'));
    m_list = new QLabel(this);
    m_list->setTextFormat(Qt::RichText);
    m_list->setWordWrap(true);
    m_list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_list->setText(html);
    m_list->setAccessibleName(failed > 0 ? QStringLiteral("Failed titles")
                              : clean    ? QStringLiteral("Converted titles")
                                         : QStringLiteral("Titles with losses"));
    m_list->setAccessibleDescription(m_failureText);
    m_list->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }")
                              .arg(SkinColor(skin::color::kInk).name()));
    // A long list scrolls inside the panel.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget lets the label take the viewport's width, so its word wrap fits the
    // panel.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                              .arg(SkinColor(skin::color::kLine).name()));
    scroll->setWidget(m_list);
    scroll->setGeometry(Q(kList));
    // The bar only when the list is longer than the panel.
    if (m_list->heightForWidth(kList.width) <= kList.height)
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown explicitly, since children created after a dialog is visible do not appear by
    // themselves.
    scroll->show();
    m_headline->show();
    m_summary->show();
    // The window title follows whichever headline was chosen.
    setWindowTitle(m_headline->text());
}

QString CMsgDlg::Headline() const
{
    // Null until ShowOutcome has built the failed form.
    return m_headline ? m_headline->text() : QString();
}

QString CMsgDlg::Summary() const
{
    return m_summary ? m_summary->text() : QString();
}

QString CMsgDlg::FailureList() const
{
    return m_failureText;
}

CAboutDlg::CAboutDlg(const SkinFiles& skin, SiteSettings* site, const QUrl& helpPage, QWidget* owner)
    : CSkinDialog(skin, owner)
{
    using namespace skin::about;
    setWindowTitle(QStringLiteral("About"));
    SetBackground(QStringLiteral("aboutdlg.png"));
    AddTitle(QStringLiteral("About"), Q(kTitleText));
    auto* ok = AddButton(QStringLiteral("ok2.png"), P(kOk), QStringLiteral("OK"));
    auto* close = AddButton(QStringLiteral("close.png"), P(kClose), QStringLiteral("Close"));
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    SetDefaultButton(ok);

    AddText(QStringLiteral("Support:"), Q(kSupportLabel), true);
    AddText(QStringLiteral("HomePage:"), Q(kHomeLabel), true);

    // Written at construction, so merely creating the window changes the site's home page.
    const QString home = helpPage.toString();
    if (site)
        site->AppUrl = home.toStdString();

    // Both open the help page; they show what it is rather than its long file address.
    m_support = new CHyperLink(this);
    m_support->setText(QStringLiteral("Questions and answers in the help"));
    m_support->setGeometry(Q(kSupportLink));
    m_support->SetUrl(home);
    m_home = new CHyperLink(this);
    m_home->setText(QStringLiteral("ZaDeroza help (on this computer)"));
    m_home->setGeometry(Q(kHomeLink));
    m_home->SetUrl(home);
    ok->setFocus();
}

CProperties::CProperties(const SkinFiles& skin, const MediaInformation& info, QWidget* owner)
    : CSkinDialog(skin, owner), m_texts(FormatProperties(info))
{
    using namespace skin::properties;
    setWindowTitle(QStringLiteral("Properties"));
    SetBackground(QStringLiteral("propertiesbk.png"));
    AddTitle(QStringLiteral("Properties"), Q(kTitleText));
    auto* ok = AddButton(QStringLiteral("ok2.png"), P(kOk), QStringLiteral("OK"));
    auto* close = AddButton(QStringLiteral("close.png"), P(kClose), QStringLiteral("Close"));
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    SetDefaultButton(ok);

    // The header is inset 16 pixels from the box's left edge and is 60 pixels narrower than the
    // box.
    auto group = [this](const skin::Rect& box, const QString& title) {
        auto* header = AddText(title, QRect(box.x + 16, box.y, box.width - 60, kGroupHeaderHeight));
        header->setFont(SkinFont(skin::kFontPixelSize, QFont::DemiBold));
    };
    // Row index 2 sits at box.y + kGroupHeaderHeight + 4 + 2 * kRowHeight. Labels start at kLabelX
    // and values run from kValueX to 16 pixels inside the box's right edge. Each value is stored
    // under its exact label text, which is the key ValueText expects.
    auto row = [this](const skin::Rect& box, int index, const QString& label, const std::string& value) {
        const int y = box.y + kGroupHeaderHeight + 4 + index * kRowHeight;
        AddText(label, QRect(kLabelX, y, kValueX - kLabelX - 8, kRowHeight - 4), true);
        auto* text = AddText(QString::fromStdString(value), QRect(kValueX, y, box.x + box.width - kValueX - 16, kRowHeight - 4));
        text->setFont(SkinFont(skin::kFontPixelSize, QFont::Medium));
        text->setAccessibleName(label);
        m_values.insert(label, text);
        return text;
    };
    group(kVideoGroup, QStringLiteral("Video Information"));
    row(kVideoGroup, 0, QStringLiteral("Resolution"), m_texts.resolution);
    row(kVideoGroup, 1, QStringLiteral("Video Bitrate"), m_texts.videoBitRate);
    row(kVideoGroup, 2, QStringLiteral("Frame Rate"), m_texts.frameRate);
    // The aspect ratio is not known to the record; its row exists but stays hidden.
    auto* aspectLabel = AddText(QStringLiteral("Aspect Ratio"), QRect(kLabelX, 0, 10, 10), true);
    aspectLabel->hide();
    auto* aspect = new CMyStatic(QString(), this);
    aspect->hide();
    m_values.insert(QStringLiteral("Aspect Ratio"), aspect);

    group(kAudioGroup, QStringLiteral("Audio Information"));
    row(kAudioGroup, 0, QStringLiteral("Audio Bitrate"), m_texts.audioBitRate);
    row(kAudioGroup, 1, QStringLiteral("Audio Sample Rate"), m_texts.sampleRate);
    row(kAudioGroup, 2, QStringLiteral("Channels"), m_texts.channels);
    ok->setFocus();
}

QString CProperties::ValueText(const QString& label) const
{
    // An unknown label gives an empty string.
    const auto it = m_values.constFind(label);
    return it == m_values.constEnd() ? QString() : (*it)->text();
}
