// The one way windows tell the user something in a message box. Windows are given a
// MessageBoxes; the program passes SkinMessageBoxes (the skinned message window), tests a
// recorder of their own.
//
// A message's first line is its short text ("Open DVD error"); the lines after it say why
// ("the DVD image /x.iso is cut short (1.2 GB of 4.3 GB)").
#pragma once

#include <QString>
#include <QStringList>

#include "ui/CSkinDialog.h"

class CMyButton;
class CMyStatic;
class SkinFiles;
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
    // Asks with several buttons; the index of the one chosen. The last button is the one that
    // changes nothing (Cancel): it is the default, and what Escape and closing the window
    // answer. The default shows the text with Show and answers the last.
    virtual int Choose(QWidget* parent, const QString& text, const QStringList& buttons)
    {
        Show(parent, text);
        return static_cast<int>(buttons.size()) - 1;
    }
};

// The skinned message window: the message's first line as its headline, the rest below it,
// and one to three buttons from the right, the first one the main action.
class CMessageWnd : public CSkinDialog {
    Q_OBJECT

public:
    CMessageWnd(const SkinFiles& skin, const QString& text, const QStringList& buttons, QWidget* owner = nullptr);

    // The button chosen; the last one when the window was closed otherwise.
    int Chosen() const { return m_chosen; }
    QString Headline() const;
    QString Detail() const;
    CMyButton* Button(int index) const { return m_buttons.value(index); }

private:
    QList<CMyButton*> m_buttons;
    CMyStatic* m_headline = nullptr;
    CMyStatic* m_detail = nullptr;
    int m_chosen;
};

class SkinMessageBoxes : public MessageBoxes {
public:
    // `skin` is borrowed and outlives the boxes.
    explicit SkinMessageBoxes(const SkinFiles& skin) : m_skin(skin) {}
    void Show(QWidget* parent, const QString& text) override;
    // No is the default button and what Escape answers.
    bool Ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) override;
    int Choose(QWidget* parent, const QString& text, const QStringList& buttons) override;

private:
    const SkinFiles& m_skin;
};
