/*
 * Shows the chosen entry of a CStartPane as a button face and opens that pane on a click or a key.
 * Category and item calls are passed on to the pane. Those that remove or select entries then call
 * Refresh, which rewrites the text, accessible description and tooltip from the pane model's
 * chosen entry and repaints. Category title pictures are also loaded here, keyed by their path, so
 * paintEvent can draw the chosen entry's category picture left of its text. Rename and delete
 * requests from the pane are passed on unchanged.
 */
#include "ui/BeautyCombobox.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/model/ControlTexts.h"
#include "ui/model/SkinLayout.h"

BeautyCombobox::BeautyCombobox(QWidget* parent) : QAbstractButton(parent), m_pane(new CStartPane(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Profile"));
    setFont(SkinFont(skin::kFontPixelSize));
    connect(this, &QAbstractButton::clicked, this, &BeautyCombobox::OpenPane);
    connect(m_pane, &CStartPane::EntryChosen, this, [this](int command) {
        // Refresh runs before CommandChosen is emitted, so receivers already see the new face
        // text.
        Refresh();
        emit CommandChosen(command);
    });
    connect(m_pane, &CStartPane::RenameAsked, this, &BeautyCombobox::RenameAsked);
    connect(m_pane, &CStartPane::DeleteAsked, this, &BeautyCombobox::DeleteAsked);
}

bool BeautyCombobox::SetFace(const QString& path)
{
    const bool ok = m_face.Load(path);
    update();
    return ok;
}

void BeautyCombobox::SetPaneBitmaps(const QString& bottom, const QString& bottomLeft, const QString& bottomRight,
                                    const QString& bottomButton)
{
    m_pane->SetBitmaps(bottom, bottomLeft, bottomRight, bottomButton);
}

void BeautyCombobox::AddCategory(int number, const QString& name, const QString& titlePicture, bool editable)
{
    m_pane->AddCategory(number, name, titlePicture, editable);
    SkinPicture picture;
    // Only a picture that loads is stored; without one, paintEvent starts the text at 8 pixels.
    if (picture.Load(titlePicture))
        m_titlePictures.insert(titlePicture, picture);
}

void BeautyCombobox::AddItem(int category, int command, const QString& text, const QString& picture)
{
    m_pane->AddItem(category, command, text, picture);
}

bool BeautyCombobox::RemoveItem(int category, int command)
{
    const bool removed = m_pane->RemoveItem(category, command);
    Refresh();
    return removed;
}

bool BeautyCombobox::ClearCategory(int category)
{
    const bool cleared = m_pane->ClearCategory(category);
    Refresh();
    return cleared;
}

bool BeautyCombobox::RemoveCategory(int category)
{
    const bool removed = m_pane->RemoveCategory(category);
    Refresh();
    return removed;
}

bool BeautyCombobox::Select(int category, int command)
{
    const bool found = m_pane->Select(category, command);
    Refresh();
    return found;
}

QString BeautyCombobox::FaceText() const
{
    const PaneModel& model = m_pane->Model();
    // With no chosen entry, the face, tooltip and description are empty.
    if (!model.HasChosen())
        return {};
    return QString::fromStdString(SelectorText(model.Chosen().text));
}

void BeautyCombobox::Refresh()
{
    setText(FaceText());
    setAccessibleDescription(FaceText());
    setToolTip(FaceText());
    update();
}

void BeautyCombobox::OpenPane()
{
    // The pane opens at the widget's top-left corner in screen coordinates.
    m_pane->Show(mapToGlobal(QPoint(0, 0)));
}

QSize BeautyCombobox::sizeHint() const
{
    // The face is drawn one pixel down, so its height gets 2 extra pixels; with no face, 320 by 26
    // is used.
    return m_face.IsNull() ? QSize(320, 26) : QSize(m_face.Width(), m_face.Height() + 2);
}

void BeautyCombobox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_face.IsNull())
        m_face.Draw(painter, QRectF(0, 1, width(), m_face.Height()), QRect(QPoint(0, 0), m_face.Size()));
    int textLeft = 8;
    const PaneModel& model = m_pane->Model();
    if (model.HasChosen()) {
        const auto picture = m_titlePictures.constFind(QString::fromStdString(model.Chosen().categoryPicture));
        if (picture != m_titlePictures.constEnd()) {
            // The picture is centred in the taller of the face height and the widget height minus
            // 2. For a widget 26 high, a face 24 high and a picture 16 high, the top is 1 + (24 -
            // 16) / 2 = 5.
            const qreal top = 1 + (std::max(m_face.Height(), height() - 2) - picture->Height()) / 2.0;
            picture->DrawKeyed(painter, QPointF(4, top));
            // The text starts 6 pixels after the picture, at 26 for a picture 16 wide.
            textLeft = 4 + picture->Width() + 6;
        }
    }
    const int arrowRoom = 28;
    // The right 28 pixels get no text, and longer text is elided to fit.
    const QRect textRect(textLeft, 1, width() - textLeft - arrowRoom, std::max(m_face.Height(), height() - 2));
    painter.setFont(font());
    painter.setPen(SkinColor(isEnabled() ? skin::color::kInk : skin::color::kInkFaint));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(FaceText(), Qt::ElideRight, textRect.width()));
    // The focus ring is drawn only when focus came from the keyboard.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(SkinColor(skin::color::kAccent, 200), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

void BeautyCombobox::keyPressEvent(QKeyEvent* event)
{
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    // Alt+Down, Return, Enter and F4 open the pane directly. Other keys go to QAbstractButton,
    // where Space clicks the button and so also opens it through the clicked connection.
    if (altDown || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F4) {
        OpenPane();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
