// CCountdownDlg: the last chance to keep the computer on after a conversion asked to shut it down.
// It counts down from its seconds, shows how many are left, and closes accepted when they have
// run out; Cancel, the close button, Escape or Return (Cancel is the default) close it rejected.
// Threads: user-interface thread only.
#pragma once

#include <QTimer>

#include "ui/CSkinDialog.h"

class CMyButton;
class CMyStatic;

class CCountdownDlg : public CSkinDialog {
    Q_OBJECT

public:
    // One second is `tickMs` long (tests shorten it).
    CCountdownDlg(const SkinFiles& skin, int seconds, QWidget* owner = nullptr, int tickMs = 1000);

    int SecondsLeft() const { return m_left; }
    QString Text() const;
    CMyButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Tick();
    void ShowLeft();

    int m_seconds;
    int m_left;
    QTimer m_timer;
    CMyStatic* m_text = nullptr;
    CMyButton* m_cancel = nullptr;
};
