// The one way windows tell the user something in a message box. Windows are given a
// MessageBoxes; the program passes QtMessageBoxes, tests a recorder of their own.
#pragma once

#include <QString>

class QWidget;

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the text with an OK button and returns when it is closed.
    virtual void Show(QWidget* parent, const QString& text) = 0;
};

// Standard message boxes titled with the program's title.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QString title) : m_title(std::move(title)) {}
    void Show(QWidget* parent, const QString& text) override;

private:
    QString m_title;
};
