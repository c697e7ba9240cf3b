// CHyperLink: a text that opens a web address when clicked. Drawn transparent in the link
// colour, in the hover colour while the mouse is over it and in the visited colour once it
// has been clicked, underlined, with a hand cursor and the address as its tooltip. It can be
// reached with Tab and pressed with Space or Return like a button.
// Threads: user-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QUrl>

class CHyperLink : public QAbstractButton {
    Q_OBJECT

public:
    explicit CHyperLink(QWidget* parent = nullptr);

    // The address; the text shown is the window text, or the address when that is empty.
    void SetUrl(const QString& address);
    QString Url() const { return m_url; }
    void SetColours(const QColor& link, const QColor& visited, const QColor& hover);
    void SetUnderline(bool underline);
    // Fit to text: the control takes its text's width, keeping its alignment (left, centred,
    // right) at the place it was given.
    void SetAutoSize(bool fit);
    void SetAlignment(Qt::Alignment alignment);
    void SetVisited(bool visited);
    bool Visited() const { return m_visited; }
    bool Hovering() const { return m_hover; }

    QString ShownText() const;
    QColor CurrentColour() const;
    QSize sizeHint() const override;

signals:
    // After a click: the address and whether a program could open it.
    void Opened(const QString& address, bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Follow();
    void Fit();

    QString m_url;
    QColor m_link = QColor(0, 0, 255);
    QColor m_visitedColour = QColor(85, 26, 139);
    QColor m_hoverColour = QColor(255, 0, 0);
    bool m_underline = true;
    bool m_fit = true;
    bool m_visited = false;
    bool m_hover = false;
    bool m_fitting = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QRect m_place;   // the place given before fitting
};
