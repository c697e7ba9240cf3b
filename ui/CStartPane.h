// CStartPane: the popup from which the user picks an output profile. Categories are listed on
// the left; the entries of the category under the mouse on the right, a page of 8 at a time,
// with Prev/Next and a page counter in the footer. Clicking an entry closes the pane and
// reports the entry's command; clicking outside closes it without a choice; so do Escape, Alt
// and switching to another application. The paging and choice live in a PaneModel.
//
// The entries of an editable category (the profiles of one's own) have "Rename" and "Delete" on
// their row: a click there closes the pane and asks for it (RenameAsked, DeleteAsked) instead
// of choosing the entry.
//
// Keys: Up/Down move within the column, Left/Right switch between categories and entries,
// Page Up/Page Down turn the page, Return chooses, Escape closes; on an entry of an editable
// category F2 asks to rename it and Delete to delete it.
// Threads: user-interface thread only.
#pragma once

#include <QHash>
#include <QUrl>
#include <QWidget>

#include "ui/SkinPicture.h"
#include "ui/model/PaneModel.h"

class CStartPane : public QWidget {
    Q_OBJECT

public:
    explicit CStartPane(QWidget* owner = nullptr);

    // The footer's four bitmaps: tiled middle, left end, right end, Prev/Next background.
    void SetBitmaps(const QString& bottom, const QString& bottomLeft, const QString& bottomRight,
                    const QString& bottomButton);
    // Pictures are file paths (loaded once each and shared between entries).
    void AddCategory(int number, const QString& name, const QString& titlePicture, bool editable = false);
    void AddItem(int category, int command, const QString& text, const QString& picture);
    // Filling again while the program runs (see PaneModel).
    bool RemoveItem(int category, int command);
    bool ClearCategory(int category);
    bool RemoveCategory(int category);
    bool Select(int category, int command);
    // The footer link's address; without one (there is no formats service) no link shows.
    void SetMoreFormatsAddress(const QUrl& url) { m_moreFormats = url; }

    // Opens the pane at the screen position (its top-left corner), moved so that it stays inside
    // the screen's work area. Returns at once; the choice arrives as EntryChosen.
    void Show(const QPoint& screenPosition);

    PaneModel& Model() { return m_model; }
    const PaneModel& Model() const { return m_model; }

    // Geometry of the parts, in pane pixels (for drawing, hit tests and tests).
    QRect CategoryRowRect(int row) const;
    QRect EntryRowRect(int row) const;
    QRect FooterRect() const;
    QRect LinkRect() const;
    QRect PrevRect() const;
    QRect NextRect() const;
    QRect CounterRect() const;
    // "Rename" and "Delete" on entry row `row` of the page shown; empty unless its category is
    // editable and the row holds an entry.
    QRect RenameRect(int row) const;
    QRect DeleteRect(int row) const;

signals:
    // An entry was clicked: its command identifier. The pane has closed.
    void EntryChosen(int command);
    // "Rename" or "Delete" of an entry of an editable category: its command. The pane has closed.
    void RenameAsked(int command);
    void DeleteAsked(int command);
    // The pane has closed (after a choice or without one).
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Column { Categories, Entries };

    const SkinPicture& Picture(const QString& path);
    int CategoryRowAt(const QPoint& point) const;
    int EntryRowAt(const QPoint& point) const;
    void Hover(const QPoint& point);
    void ChooseEntry(int row);
    // Closes the pane and asks for the entry's renaming or deletion.
    void AskAbout(int row, bool rename);
    bool ShowsEditableCategory() const;
    void ShowCategoryRow(int row);
    void PaintRow(QPainter& painter, const QRect& row, bool chosen, bool hovered) const;
    void PaintFooter(QPainter& painter);

    PaneModel m_model;
    QHash<QString, SkinPicture> m_pictures;
    QHash<int, QString> m_categoryPictures;    // category number -> title picture path
    SkinPicture m_bottom, m_bottomLeft, m_bottomRight, m_bottomButton;
    QUrl m_moreFormats;
    int m_hoverEntry = -1;       // row on the shown page under the mouse (or the keyboard), -1: none
    int m_hoverCategory = -1;    // category row under the mouse, -1: none
    Column m_keyColumn = Column::Categories;
};
