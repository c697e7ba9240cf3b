// BeautyCombobox: the profile selector button. It shows the chosen entry (its category's title
// picture and its text up to the first ")") on the face picture; a click opens its CStartPane
// over it. When the pane reports a choice, the entry becomes the chosen one and its command is
// passed on (CommandChosen); the chosen category and command are what the main window saves.
// Threads: user-interface thread only.
#pragma once

#include <QAbstractButton>

#include "ui/CStartPane.h"
#include "ui/SkinPicture.h"

class BeautyCombobox : public QAbstractButton {
    Q_OBJECT

public:
    explicit BeautyCombobox(QWidget* parent = nullptr);

    bool SetFace(const QString& path);
    void SetPaneBitmaps(const QString& bottom, const QString& bottomLeft, const QString& bottomRight,
                        const QString& bottomButton);
    void AddCategory(int number, const QString& name, const QString& titlePicture, bool editable = false);
    void AddItem(int category, int command, const QString& text, const QString& picture);
    // Filling again while the program runs; the face follows (see PaneModel for the choice).
    bool RemoveItem(int category, int command);
    bool ClearCategory(int category);
    bool RemoveCategory(int category);
    // Shows that category in the pane and makes the entry the chosen one. False if not found.
    bool Select(int category, int command);

    int ChosenCategory() const { return m_pane->Model().ChosenCategory(); }
    int ChosenCommand() const { return m_pane->Model().ChosenCommand(); }
    // The text on the face: the chosen entry's text up to and including its first ")".
    QString FaceText() const;

    CStartPane* Pane() const { return m_pane; }
    // Opens the pane over the button.
    void OpenPane();

    QSize sizeHint() const override;

signals:
    // The user chose an entry in the pane: its command identifier (32801 ... 32927).
    void CommandChosen(int command);
    // The user asked to rename or delete an entry of an editable category (the pane has closed).
    void RenameAsked(int command);
    void DeleteAsked(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Refresh();

    SkinPicture m_face;
    CStartPane* m_pane;
    QHash<QString, SkinPicture> m_titlePictures;
};
