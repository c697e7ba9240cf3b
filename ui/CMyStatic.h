// CMyStatic: a text drawn straight onto the window's background picture (transparent, at the
// top left, in the window's font). The window paints its picture first and Qt composes the
// label over it, so no background is captured or erased here.
#pragma once

#include <QLabel>

class CMyStatic : public QLabel {
    Q_OBJECT

public:
    explicit CMyStatic(const QString& text = {}, QWidget* parent = nullptr);
    void SetTextColor(const QColor& color);
};
