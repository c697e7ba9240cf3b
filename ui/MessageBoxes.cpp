#include "ui/MessageBoxes.h"

#include <QMessageBox>

void QtMessageBoxes::Show(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, m_title, text);
}
