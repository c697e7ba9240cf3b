// The message shown when a conversion run ends (CMsgDlg), the about window (CAboutDlg) and the
// window that shows what the previewed stream contains (CProperties).
// Threads: user-interface thread only.
#pragma once

#include "graph/MediaInformation.h"
#include "profiles/ProfileList.h"
#include "ui/CSkinDialog.h"
#include "ui/model/ControlTexts.h"

class CHyperLink;
class CMyButton;
class CMyStatic;

// "Conversion completed": the whole message is in the background picture; OK closes it.
class CMsgDlg : public CSkinDialog {
    Q_OBJECT

public:
    static constexpr int kOkId = 1065;
    // Mode 0 is the conversion-completed form (the only one there is).
    explicit CMsgDlg(const SkinFiles& skin, QWidget* owner = nullptr, int mode = 0);
    CMyButton* OkButton() const { return m_ok; }

private:
    CMyButton* m_ok;
};

// The about window. When it opens, the home-page address of the site settings becomes the
// program's own home page (so the main window's home-page command opens it from then on).
class CAboutDlg : public CSkinDialog {
    Q_OBJECT

public:
    // `site` may be null; it is borrowed and must outlive the window.
    CAboutDlg(const SkinFiles& skin, SiteSettings* site, QWidget* owner = nullptr);
    CHyperLink* SupportLink() const { return m_support; }
    CHyperLink* HomeLink() const { return m_home; }

private:
    CHyperLink* m_support;
    CHyperLink* m_home;
};

// The properties of the previewed stream: picture size, bit rates, frame rate, sample rate and
// channels. Values the record does not have stay empty.
class CProperties : public CSkinDialog {
    Q_OBJECT

public:
    CProperties(const SkinFiles& skin, const MediaInformation& info, QWidget* owner = nullptr);
    const PropertiesTexts& Texts() const { return m_texts; }
    // The value shown beside a label ("Resolution", "Frame Rate", ...); empty if none.
    QString ValueText(const QString& label) const;

private:
    PropertiesTexts m_texts;
    QHash<QString, CMyStatic*> m_values;
};
