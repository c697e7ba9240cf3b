// CMyButton: a push button drawn from a picture strip of four equal cells side by side:
// normal, hover, pressed, disabled. It takes its size from one cell. Clicking, the keyboard
// (Space, Return) and assistive technology work as for any button; a button whose picture is
// missing draws nothing but still clicks.
// Threads: user-interface thread only.
#pragma once

#include <QAbstractButton>

#include "ui/SkinPicture.h"

class CMyButton : public QAbstractButton {
    Q_OBJECT

public:
    // `name` is the button's text for assistive technology and tests ("Play"); the picture
    // carries what a sighted user reads.
    explicit CMyButton(const QString& name = {}, QWidget* parent = nullptr);

    // Loads the strip and moves the button to (x, y) with one cell's size. False when the
    // picture cannot be loaded; the button keeps its geometry, draws nothing and still clicks.
    bool SetImage(const QString& path, int x, int y);
    // A strip made in memory (tests).
    void SetPicture(const SkinPicture& picture);

    // Latched shows the pressed cell permanently (the page button of the page shown).
    void SetLatched(bool latched);
    bool IsLatched() const { return m_latched; }

    // The cell drawn now: 0 normal, 1 hover, 2 pressed or latched, 3 disabled.
    int FaceIndex() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SkinPicture m_picture;
    int m_hoverFace = 0;   // 1 while the mouse is over the button, else 0
    bool m_latched = false;
};
