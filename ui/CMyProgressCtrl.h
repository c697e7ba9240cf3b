// CMyProgressCtrl: a progress bar filled with copies of a tile picture from the left and
// labelled with its percentage ("33%"). Range and value are the progress bar's own.
// Threads: user-interface thread only.
#pragma once

#include <QProgressBar>

#include "ui/SkinPicture.h"

class CMyProgressCtrl : public QProgressBar {
    Q_OBJECT

public:
    explicit CMyProgressCtrl(QWidget* parent = nullptr);

    // Loads the tile and gives the control the tile's height. False when it cannot be loaded.
    bool SetImage(const QString& tile);

    // The label drawn over the bar.
    QString text() const override;
    // Width of the filled part in control pixels.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SkinPicture m_tile;
};
