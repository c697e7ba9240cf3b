// The message shown when a conversion run ends (CMsgDlg), the about window (CAboutDlg) and the
// window that shows what the previewed stream contains (CProperties).
// Threads: user-interface thread only.
#pragma once

#include <QUrl>

#include "graph/MediaInformation.h"
#include "profiles/ProfileList.h"
#include "ui/CSkinDialog.h"
#include "ui/model/ControlTexts.h"

class CHyperLink;
class QLabel;
class CMyButton;
class CMyStatic;

// "Conversion completed": the whole message is in the background picture; OK closes it.
// A run in which titles failed shows the failed form instead: how many titles were converted
// and how many failed, and each failed title with its reason.
class CMsgDlg : public CSkinDialog {
    Q_OBJECT

public:
    static constexpr int kOkId = 1065;
    // Mode 0 is the conversion-completed form (the only one there is).
    explicit CMsgDlg(const SkinFiles& skin, QWidget* owner = nullptr, int mode = 0);
    CMyButton* OkButton() const { return m_ok; }

    // Turns the window into the failed form: `converted` titles made it, one line per failure.
    void ShowFailures(int converted, const QStringList& failures);
    // The same form for a run whose titles failed or lost parts to a damaged disc: `converted`
    // titles made it (`lossy` of them with losses), `failed` did not; one line "NAME: what" per
    // title to tell of, in run order. With no failure it is the losses form.
    void ShowOutcome(int converted, int failed, int lossy, const QStringList& lines);
    bool IsFailedForm() const { return m_failedForm; }
    // The texts of the failed form ("" in the completed form); the list one line a title.
    QString Headline() const;
    QString Summary() const;
    QString FailureList() const;

private:
    CMyButton* m_ok;
    bool m_failedForm = false;
    CMyStatic* m_headline = nullptr;
    CMyStatic* m_summary = nullptr;
    QLabel* m_list = nullptr;
    QString m_failureText;
};

// The about window. The program's home and support pages are its help page, delivered beside
// it (`helpPage`); when the window opens, that becomes the site settings' home page too (so the
// main window's home-page command opens it from then on).
class CAboutDlg : public CSkinDialog {
    Q_OBJECT

public:
    // `site` may be null; it is borrowed and must outlive the window.
    CAboutDlg(const SkinFiles& skin, SiteSettings* site, const QUrl& helpPage, QWidget* owner = nullptr);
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
