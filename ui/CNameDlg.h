// CNameDlg: the name prompt of a profile of one's own ("Save as" from the settings dialog,
// "Rename" in the profile pane). OK asks the checker about the name typed (trimmed); a name it
// refuses is shown with the reason in a message and the prompt stays open, the name selected.
// Threads: user-interface thread only.
#pragma once

#include <functional>

#include "ui/CSkinDialog.h"

class CMyButton;
class MessageBoxes;
class QLineEdit;

class CNameDlg : public CSkinDialog {
    Q_OBJECT

public:
    // Why a name cannot be taken; an empty text takes it.
    using Checker = std::function<QString(const QString& name)>;

    // `messages` is borrowed and must outlive the window. `title` is the window's ("Save as"),
    // `prompt` the line over the edit box, `name` what the box holds at first.
    CNameDlg(const SkinFiles& skin, MessageBoxes& messages, const QString& title, const QString& prompt,
             const QString& name, Checker checker, QWidget* owner = nullptr);

    // The name taken (trimmed), after OK.
    QString Name() const { return m_name; }

    QLineEdit* NameEdit() const { return m_edit; }
    CMyButton* OkButton() const { return m_ok; }
    CMyButton* CancelButton() const { return m_cancel; }

private:
    void OnOk();

    MessageBoxes& m_messages;
    Checker m_checker;
    QString m_name;
    QLineEdit* m_edit = nullptr;
    CMyButton* m_ok = nullptr;
    CMyButton* m_cancel = nullptr;
};
