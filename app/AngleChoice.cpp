/*
 * Keeps the angle drop-down in step with the entry selected in the tree. Each selection change
 * refreshes the list from the angle count of that entry's title. A pick writes the one-based angle
 * back into that entry's clip. The remembered entry index links the refresh to the later pick.
 */
#include "app/AngleChoice.h"

#include <QComboBox>

#include <algorithm>

#include "ui/CColumnTreeCtrl.h"

AngleChoice::AngleChoice(DiscSession& session, CColumnTreeCtrl* tree, QComboBox* box, QObject* parent)
    : QObject(parent), m_session(session), m_box(box)
{
    m_box->setAccessibleName(QStringLiteral("Angle"));
    m_box->setToolTip(QStringLiteral("Camera angle"));
    m_box->hide();
    connect(tree, &CColumnTreeCtrl::SelectionChanged, this, [this] { Refresh(); });
    connect(m_box, &QComboBox::activated, this, [this](int row) {
        auto& entries = m_session.Entries();
        // Rows are zero-based and angles one-based, so row 0 stores angle 1. The bounds test skips
        // the write when the remembered index lies outside the current entry list.
        if (row >= 0 && m_entry >= 0 && m_entry < static_cast<int>(entries.size()))
            entries[static_cast<size_t>(m_entry)].clip.angle = row + 1;
    });
}

void AngleChoice::Refresh()
{
    const auto& entries = m_session.Entries();
    m_entry = entries.empty() ? -1 : m_session.SelectedEntry();
    const DvdTitleInfo* title =
        m_entry >= 0 ? m_session.TitleInfo(entries[static_cast<size_t>(m_entry)].clip.titleIndex) : nullptr;
    const int angles = title ? title->navigation.angles : 0;
    m_box->clear();
    if (angles < 2) {
        m_box->hide();
        return;
    }
    for (int a = 1; a <= angles; ++a)
        m_box->addItem(QStringLiteral("Angle %1").arg(a));
    // A stored angle outside 1..angles is clamped first. With three angles, a stored 0 shows row 0
    // and a stored 5 shows row 2.
    m_box->setCurrentIndex(std::clamp(entries[static_cast<size_t>(m_entry)].clip.angle, 1, angles) - 1);
    m_box->show();
}
