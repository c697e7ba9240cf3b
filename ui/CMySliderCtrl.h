// CMySliderCtrl: a slider drawn from three pictures: the track over the whole control, the
// fill over the selected columns, and the thumb. The control takes the track's size. Its
// state and arithmetic are a SliderModel; this widget draws it and turns mouse and keys into
// the two notifications (kSliderMoved while pressed or dragged, kSliderReleased at release).
// Assistive technology sees a slider with its value (range, position, step).
// Threads: user-interface thread only.
#pragma once

#include <QWidget>

#include "ui/SkinPicture.h"
#include "ui/model/SliderModel.h"

class CMySliderCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CMySliderCtrl(int controlId = 0, QWidget* parent = nullptr);

    // All three pictures are needed; false when one cannot be loaded. The control takes the
    // track's size and keeps its top-left corner.
    bool SetImage(const QString& track, const QString& fill, const QString& thumb);

    void SetRange(int minimum, int maximum);
    void SetMode(int mode);
    // Ignored while the user drags the thumb.
    void SetPos(int value);
    void SetValue(int value);
    void SetSelection(int start, int end);

    // A position chosen by the user without the mouse (keys, assistive technology): set, then
    // reported like a click (PositionChanging, Released).
    void ChoosePosition(int value);

    int GetPos() const { return m_model.Position(); }
    const SliderModel& Model() const { return m_model; }
    int ControlId() const { return m_id; }

    QSize sizeHint() const override;

public slots:
    // The kSetSelection message.
    void OnSetSelection(int start, int end) { SetSelection(start, end); }

signals:
    // kSliderMoved: every press and every drag move, and every key step.
    void PositionChanging(int controlId, int position);
    // kSliderReleased: the mouse button was released (or a key step ended).
    void Released(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_id;
    SliderModel m_model;
    SkinPicture m_track;
    SkinPicture m_fill;
    SkinPicture m_thumb;
};
