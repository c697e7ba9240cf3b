// A picture of the skin shown as a control (the main window's placeholders, a dialog's page
// picture): the control takes the picture's size and draws the sharp one at 200%.
#pragma once

#include <QWidget>

#include "ui/SkinPicture.h"

class SkinPictureView : public QWidget {
    Q_OBJECT

public:
    explicit SkinPictureView(QWidget* parent = nullptr);
    // Loads the picture and takes its size, keeping the top-left corner. False when missing.
    bool SetPicture(const QString& path);
    const SkinPicture& Picture() const { return m_picture; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SkinPicture m_picture;
};
