// CSplashWnd: the picture shown while the program starts, with two lines of text over it. A
// borderless window exactly as large as the picture, centred on the screen. When the picture
// cannot be loaded there is no window at all.
// Threads: user-interface thread only.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "ui/SkinPicture.h"

class CSplashWnd : public QWidget {
    Q_OBJECT

public:
    explicit CSplashWnd(const QString& picturePath);

    // Loads the picture; true when it loaded (the window is then sized, centred and shown).
    bool Create();
    // Draws text with its top-left corner at (x, y), transparent, in the colour given.
    void DrawText(int x, int y, const QString& text, const QColor& colour);
    void Destroy();

    bool IsCreated() const { return !m_picture.IsNull(); }
    // The picture with the texts drawn so far, at the logical size (1x) or twice it.
    QImage Composed(qreal devicePixelRatio = 1.0) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QPoint at;
        QString text;
        QColor colour;
    };
    void PaintOn(QPainter& painter) const;

    QString m_path;
    SkinPicture m_picture;
    QList<Line> m_lines;
};
