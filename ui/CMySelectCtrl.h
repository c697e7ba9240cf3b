// CMySelectCtrl: a range selector with a start and an end marker drawn from one marker
// picture. Dragging a marker reports the markers (kRangeChanged) after every move; the two
// never pass each other. Its state is a RangeSelectorModel.
// Keys: Left/Right move the start marker, Shift+Left/Right the end marker.
// Threads: user-interface thread only.
#pragma once

#include <QWidget>

#include "ui/SkinPicture.h"
#include "ui/model/RangeSelectorModel.h"

class CMySelectCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CMySelectCtrl(QWidget* parent = nullptr);

    // Loads the marker picture and puts the markers at 0 and 1. False when it cannot be loaded.
    bool SetImage(const QString& marker);
    void SetRange(int minimum, int maximum);
    // Fractions 0 ... 1; a negative value leaves that marker.
    void SetMarkers(double start, double end);

    const RangeSelectorModel& Model() const { return m_model; }
    // The markers' rectangles in control pixels.
    QRect StartMarkerRect() const;
    QRect EndMarkerRect() const;

    QSize sizeHint() const override;

signals:
    // kRangeChanged: (maximum - minimum) x start and x end fraction, truncated.
    void RangeChanged(int start, int end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int MarkerWidth() const { return m_marker.IsNull() ? 12 : m_marker.Width(); }

    RangeSelectorModel m_model;
    SkinPicture m_marker;
};
