/*
 * Builds the skinned name prompt from a background picture, title, prompt label, one line edit, a
 * hint text and OK, Cancel and Close buttons. OK runs OnOk, which trims the typed name and asks
 * the checker; only an empty answer stores the name and accepts the dialog. Cancel and Close both
 * reject.
 */
#include "ui/CNameDlg.h"

#include <QLineEdit>

#include "ui/CMyButton.h"
#include "ui/CMyStatic.h"
#include "ui/MessageBoxes.h"
#include "ui/SkinForms.h"
#include "ui/model/SkinLayout.h"

namespace {

// Turns a skin layout rectangle into a QRect with the same position and size.
QRect Q(const skin::Rect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

} // namespace

CNameDlg::CNameDlg(const SkinFiles& skin, MessageBoxes& messages, const QString& title, const QString& prompt,
                   const QString& name, Checker checker, QWidget* owner)
    : CSkinDialog(skin, owner), m_messages(messages), m_checker(std::move(checker))
{
    using namespace skin::name_prompt;
    setWindowTitle(title);
    setAccessibleName(title);
    SetBackground(QStringLiteral("namedlg.png"));
    AddTitle(title, Q(kTitleText));
    CMyStatic* label = AddText(prompt, Q(kPrompt));
    label->setFont(SkinFont(skin::kFontPixelSize, QFont::DemiBold));
    m_edit = new QLineEdit(name, this);
    m_edit->setGeometry(Q(kEdit));
    m_edit->setAccessibleName(QStringLiteral("Name"));
    m_edit->setObjectName(QStringLiteral("Name"));
    // The profile's name field holds 159 UTF-16 units; the checker says so for longer ones.
    m_edit->setMaxLength(200);
    StyleEdit(m_edit);
    // The buddy lets the prompt's mnemonic, if it has one, move focus into the edit box.
    label->setBuddy(m_edit);
    AddText(QStringLiteral("It is kept in My Profiles, in the profile list."), Q(kHint), true)
        ->setFont(SkinFont(12));

    m_ok = AddButton(QStringLiteral("ok2.png"), QPoint(kOk.x, kOk.y), QStringLiteral("OK"));
    m_cancel = AddButton(QStringLiteral("cancel.png"), QPoint(kCancel.x, kCancel.y), QStringLiteral("Cancel"));
    auto* close = AddButton(QStringLiteral("close.png"), QPoint(kClose.x, kClose.y), QStringLiteral("Close"));
    // The Close button stays out of the Tab chain, so Tab cycles between the edit box, OK and
    // Cancel.
    close->setFocusPolicy(Qt::NoFocus);
    connect(m_ok, &QAbstractButton::clicked, this, &CNameDlg::OnOk);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    SetDefaultButton(m_ok);
    setTabOrder(m_edit, m_ok);
    setTabOrder(m_ok, m_cancel);
    // The starting name is selected and focused so typing replaces it.
    m_edit->selectAll();
    m_edit->setFocus();
}

void CNameDlg::OnOk()
{
    // Example: "  Holiday " is checked and stored as "Holiday".
    const QString name = m_edit->text().trimmed();
    // Without a checker every name, even an empty one, is accepted.
    const QString problem = m_checker ? m_checker(name) : QString();
    if (!problem.isEmpty()) {
        m_messages.Show(this, problem);
        // After the message the name is selected again so the user can retype it at once.
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    // m_name is set only on acceptance, so Name() stays empty after Cancel.
    m_name = name;
    accept();
}
