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
    // Asks a question with two buttons; true when the user chose `yes`. The default shows the
    // text with Show and answers no, so a recorder that knows no questions keeps things as
    // they are.
    virtual bool Ask(QWidget* parent, const QString& text, const QString& yes, const QString& no)
    {
        (void)yes;
        (void)no;
        Show(parent, text);
        return false;
    }
};

// Standard message boxes titled with the program's title.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QString title) : m_title(std::move(title)) {}
    void Show(QWidget* parent, const QString& text) override;
    // No is the default button and what Escape answers.
    bool Ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) override;

private:
    QString m_title;
};
