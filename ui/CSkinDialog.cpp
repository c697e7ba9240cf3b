/*
 * Gives every window a frameless, skin-coloured dialog body whose size comes from a background
 * picture, with rounded corners cut by a window mask, and adds skinned buttons and texts at fixed
 * places. On the first show the window is placed once over its owner and clamped into the
 * available screen area; later shows keep wherever it was dragged. Dragging uses the window
 * manager's move when it accepts one, otherwise m_dragging and m_dragOffset follow the mouse
 * between press and release. Return goes to the button given to SetDefaultButton before the base
 * class handles keys.
 */
#include "ui/CSkinDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "ui/CMyButton.h"
#include "ui/CMyStatic.h"
#include "ui/model/SkinLayout.h"

CSkinDialog::CSkinDialog(const SkinFiles& skin, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_skin(skin)
{
    // Window and WindowText are set in the palette so plain child widgets and the unpainted
    // surface take the skin's colours too.
    setFont(SkinFont(skin::kFontPixelSize));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SkinColor(skin::color::kSurface));
    palette.setColor(QPalette::WindowText, SkinColor(skin::color::kInk));
    setPalette(palette);
}

bool CSkinDialog::SetBackground(const QString& name)
{
    // On a failed load the function returns before setFixedSize, so the window keeps its earlier
    // size.
    if (!m_background.Load(m_skin.Path(name)))
        return false;
    setFixedSize(m_background.Size());
    update();
    return true;
}

CMyButton* CSkinDialog::AddButton(const QString& picture, const QPoint& at, const QString& name)
{
    auto* button = new CMyButton(name, this);
    if (!button->SetImage(m_skin.Path(picture), at.x(), at.y()))
        button->setGeometry(at.x(), at.y(), 24, 24);
    button->setToolTip(name);
    return button;
}

CMyStatic* CSkinDialog::AddTitle(const QString& text, const QRect& place)
{
    auto* title = new CMyStatic(text, this);
    title->setFont(SkinFont(skin::kTitlePixelSize, QFont::DemiBold));
    title->SetTextColor(SkinColor(skin::color::kHeaderInk));
    title->setGeometry(place);
    return title;
}

CMyStatic* CSkinDialog::AddText(const QString& text, const QRect& place, bool soft)
{
    auto* label = new CMyStatic(text, this);
    label->SetTextColor(SkinColor(soft ? skin::color::kInkSoft : skin::color::kInk));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(place);
    return label;
}

QRegion CSkinDialog::WindowShape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), skin::kCornerRadius, skin::kCornerRadius);
    // The rounded path is flattened to a polygon and rounded to whole pixels, because a QRegion
    // mask has no curves.
    return QRegion(path.toFillPolygon().toPolygon());
}

void CSkinDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.IsNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SkinColor(skin::color::kSurface));
        painter.drawRoundedRect(QRectF(rect()), skin::kCornerRadius, skin::kCornerRadius);
        return;
    }
    // The whole picture is drawn into the whole window; the two sizes match after SetBackground
    // because it fixes the window to the picture's size.
    m_background.Draw(painter, QRectF(rect()), QRect(QPoint(0, 0), m_background.Size()));
}

void CSkinDialog::resizeEvent(QResizeEvent* event)
{
    // The offscreen platform (tests, zaderoza-shots) has no window shapes.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMask(WindowShape());
    QDialog::resizeEvent(event);
}

void CSkinDialog::showEvent(QShowEvent* event)
{
    // m_placed limits centring to the first show, so a window that was dragged and shown again
    // stays where it was.
    if (!m_placed) {
        m_placed = true;
        CentreOnOwner();
    }
    QDialog::showEvent(event);
}

void CSkinDialog::CentreOnOwner()
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QPoint centre = owner ? owner->frameGeometry().center() : area.center();
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(centre);
    if (!area.isEmpty()) {
        // The upper bound is kept at least area.left(), so a window wider than the area is pinned
        // to its left edge and std::clamp never gets bounds in the wrong order. With an area 1920
        // wide at 0, a width of 600 and a centre at 1900, left 1600 becomes 1320. right() is left
        // + width - 1, hence the + 1.
        placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
        placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
    }
    move(placed.topLeft());
}

void CSkinDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The window manager moves the window where it can (X11, Wayland); elsewhere we follow the mouse.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    // The offset from the frame's top-left to the grab point is kept, so mouseMoveEvent moves the
    // window and the grabbed point stays under the cursor.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on every release, including after a move done by the window manager, so no later
    // move is taken as a drag.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CSkinDialog::keyPressEvent(QKeyEvent* event)
{
    // Only an enabled default button is clicked; everything else, Escape included, goes to
    // QDialog, which rejects the dialog on Escape.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_default && m_default->isEnabled()) {
        m_default->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
