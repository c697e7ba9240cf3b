#include "ui/SecondaryWindows.h"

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
    m_ok = AddButton(QStringLiteral("ok2.png"), P(skin::message::kOk), QStringLiteral("OK"));
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    SetDefaultButton(m_ok);
    m_ok->setFocus();
}

CAboutDlg::CAboutDlg(const SkinFiles& skin, SiteSettings* site, QWidget* owner) : CSkinDialog(skin, owner)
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

    const QString home = QString::fromLatin1(web::kHomePage);
    if (site)
        site->AppUrl = home.toStdString();

    m_support = new CHyperLink(this);
    m_support->setGeometry(Q(kSupportLink));
    m_support->SetUrl(QString::fromLatin1(web::kSupportPage));
    m_home = new CHyperLink(this);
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

    auto group = [this](const skin::Rect& box, const QString& title) {
        auto* header = AddText(title, QRect(box.x + 16, box.y, box.width - 60, kGroupHeaderHeight));
        header->setFont(SkinFont(skin::kFontPixelSize, QFont::DemiBold));
    };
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

    group(kAudioGroup, QStringLiteral("Audio Infomation"));
    row(kAudioGroup, 0, QStringLiteral("Audio Bitrate"), m_texts.audioBitRate);
    row(kAudioGroup, 1, QStringLiteral("Audio Sample Rate"), m_texts.sampleRate);
    row(kAudioGroup, 2, QStringLiteral("Channels"), m_texts.channels);
    ok->setFocus();
}

QString CProperties::ValueText(const QString& label) const
{
    const auto it = m_values.constFind(label);
    return it == m_values.constEnd() ? QString() : (*it)->text();
}
