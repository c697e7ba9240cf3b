// CMyCheckBox: a check box drawn over the window's background: the box from the check-state
// picture (unchecked and checked cells) and the text 20 pixels to its right, vertically
// centred, transparent. The whole control is clickable.
// Threads: user-interface thread only.
#pragma once

#include <QCheckBox>

#include "ui/SkinPicture.h"

class CMyCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit CMyCheckBox(const QString& text = {}, QWidget* parent = nullptr);
    // The four-cell check-state picture (none, unchecked, partly, checked). Without one the box
    // is drawn by the control itself.
    bool SetImage(const QString& path);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    SkinPicture m_states;
};
