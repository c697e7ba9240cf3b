// CSkinDialog: the base of every window of the program. The window takes the size of its
// background picture and draws it, has rounded corners, is dragged by any point of its own
// surface, opens centred on its owner (on the screen without one) and inside the screen.
// Static texts are drawn transparent over the picture; buttons are CMyButtons at fixed places.
// Return presses the default button, Escape closes the window like Cancel.
//
// A modal run (exec, open) keeps the event loop turning, so pictures and events coming from
// streaming threads through queued calls are still delivered while the window is up.
// Threads: user-interface thread only.
#pragma once

#include <QDialog>
#include <QPoint>

#include "ui/SkinFiles.h"
#include "ui/SkinPicture.h"

class CMyButton;
class CMyStatic;

class CSkinDialog : public QDialog {
    Q_OBJECT

public:
    CSkinDialog(const SkinFiles& skin, QWidget* owner = nullptr);

    // Loads skin/NAME as the background; the window takes its size. False when it is missing
    // (the window then keeps its size and draws the plain surface colour).
    bool SetBackground(const QString& name);
    const SkinPicture& Background() const { return m_background; }
    const SkinFiles& Skin() const { return m_skin; }

    // A skinned button from skin/PICTURE at `at`, named for assistive technology and tests.
    CMyButton* AddButton(const QString& picture, const QPoint& at, const QString& name);
    // A text in the title band (white) or on the body (ink).
    CMyStatic* AddTitle(const QString& text, const QRect& place);
    CMyStatic* AddText(const QString& text, const QRect& place, bool soft = false);
    void SetDefaultButton(CMyButton* button) { m_default = button; }

    // The rounded outline of the window, in window pixels.
    QRegion WindowShape() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CentreOnOwner();

    const SkinFiles& m_skin;
    SkinPicture m_background;
    CMyButton* m_default = nullptr;
    bool m_placed = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
