// Doubles of the desktop for the window tests: message boxes that record and answer, a
// notifier and a task-list progress that record.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "ui/DesktopServices.h"
#include "ui/MessageBoxes.h"

namespace uitest {

class RecordingMessages : public MessageBoxes {
public:
    void Show(QWidget*, const QString& text) override { shown << text; }
    bool Ask(QWidget*, const QString& text, const QString&, const QString&) override
    {
        asked << text;
        return answer;
    }
    // Answers with the button named `choice` (the last one, Cancel, when there is none).
    int Choose(QWidget*, const QString& text, const QStringList& buttons) override
    {
        chosen << text;
        const int at = static_cast<int>(buttons.indexOf(choice));
        return at >= 0 ? at : static_cast<int>(buttons.size()) - 1;
    }
    QStringList shown;
    QStringList asked;
    QStringList chosen;
    bool answer = false;
    QString choice;
};

class RecordingNotifier : public IDesktopNotifier {
public:
    bool Notify(const QString& summary, const QString& body) override
    {
        notes << summary + QStringLiteral(" | ") + body;
        return true;
    }
    QStringList notes;
};

class RecordingTaskProgress : public ITaskProgress {
public:
    void SetProgress(double fraction) override
    {
        last = fraction;
        visible = true;
    }
    void Clear() override { visible = false; }
    double last = -1;
    bool visible = false;
};

} // namespace uitest
