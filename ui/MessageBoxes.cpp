#include "ui/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

void QtMessageBoxes::Show(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, m_title, text);
}

bool QtMessageBoxes::Ask(QWidget* parent, const QString& text, const QString& yes, const QString& no)
{
    QMessageBox box(QMessageBox::Question, m_title, text, QMessageBox::NoButton, parent);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}
