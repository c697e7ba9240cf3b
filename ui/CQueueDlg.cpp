/*
 * Draws a ConversionQueue as a three-column list and drives at most one conversion window
 * (CConverDlg) over it. The constructor builds the list, the status line and the buttons. Refresh
 * rewrites the rows in place from the queue's jobs, keeps the selection on its job id, and derives
 * the status text and the Start and Pause states; UpdateButtons enables the row actions for the
 * selected job. StartRun either raises or continues an unfinished window, or opens a new one on a
 * pipeline made once and reused. The window's Refreshed signal and its destruction both lead back
 * to Refresh.
 */
#include "ui/CQueueDlg.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <filesystem>

#include "ui/CMyButton.h"
#include "ui/CMyStatic.h"
#include "ui/MessageBoxes.h"
#include "ui/model/SkinLayout.h"

namespace {

// Converters from the skin layout's rectangles and points, and from std::string to QString, which
// reads the bytes as UTF-8.
QRect Q(const skin::Rect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

QPoint P(const skin::Point& p)
{
    return QPoint(p.x, p.y);
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The colour of a row's State text; any state without its own case, such as Waiting or Cancelled,
// gets the soft ink.
uint32_t StateColor(JobState state)
{
    switch (state) {
    case JobState::Converting: return skin::color::kAccent;
    case JobState::Done: return skin::color::kSuccess;
    case JobState::DoneWithLosses: return skin::color::kWarning;
    case JobState::Failed: return skin::color::kDanger;
    default: return skin::color::kInkSoft;
    }
}

}  // namespace

CQueueDlg::CQueueDlg(const SkinFiles& skin, ConversionQueue& queue, PipelineFactory makePipeline, MessageBoxes* messages,
                     QueueRunSettings settings, std::function<void()> beforeStart, QWidget* owner)
    : CSkinDialog(skin, owner),
      m_queue(queue),
      m_makePipeline(std::move(makePipeline)),
      m_messages(messages),
      m_settings(std::move(settings)),
      m_beforeStart(std::move(beforeStart))
{
    // Set here too, so a window opened before any SetConversionServices call still gets this
    // window's message boxes, which may be null.
    m_services.messages = messages;
    using namespace skin::queue_window;
    setWindowTitle(QStringLiteral("Queue"));
    setAccessibleName(QStringLiteral("Queue"));
    setModal(false);
    SetBackground(QStringLiteral("queuebk.png"));

    m_list = new QTreeWidget(this);
    m_list->setGeometry(Q(kList));
    // Column 0 also carries the job id under Qt::UserRole, which SelectedJob reads back.
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("State"), QStringLiteral("File")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFont(SkinFont(skin::kFontPixelSize));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAccessibleName(QStringLiteral("Jobs"));
    m_list->header()->setStretchLastSection(true);
    // Title and State get fixed widths; the File column takes what is left through the stretched
    // last section.
    m_list->header()->resizeSection(0, 190);
    m_list->header()->resizeSection(1, 230);
    m_list->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; color: %2; border: none; }"
                                         "QTreeWidget::item { height: 24px; }"
                                         "QTreeWidget::item:selected { background: %3; color: white; }"
                                         "QHeaderView::section { background: %4; color: %5; border: none;"
                                         " border-bottom: 1px solid %6; padding: 4px 6px; }")
                              .arg(SkinColor(skin::color::kPanel).name(), SkinColor(skin::color::kInk).name(),
                                   SkinColor(skin::color::kTreeSelection).name(),
                                   SkinColor(skin::color::kPanel).name(), SkinColor(skin::color::kInkSoft).name(),
                                   SkinColor(skin::color::kLine).name()));
    // A selection change only re-enables the row buttons; it does not rewrite the rows.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CQueueDlg::UpdateButtons);

    m_status = AddText(QString(), Q(kStatus), true);
    m_status->setAccessibleName(QStringLiteral("Status"));

    m_up = AddButton(QStringLiteral("queueup.png"), P(kUp), QStringLiteral("Move Up"));
    m_down = AddButton(QStringLiteral("queuedown.png"), P(kDown), QStringLiteral("Move Down"));
    m_remove = AddButton(QStringLiteral("queueremove.png"), P(kRemove), QStringLiteral("Remove"));
    m_retry = AddButton(QStringLiteral("queueretry.png"), P(kRetry), QStringLiteral("Retry"));
    // Pause and Continue sit at the same point, kPause; Refresh shows exactly one of them,
    // depending on whether the run is paused.
    m_pause = AddButton(QStringLiteral("Pause2.png"), P(kPause), QStringLiteral("Pause"));
    m_continue = AddButton(QStringLiteral("continue2.png"), P(kPause), QStringLiteral("Continue"));
    m_continue->hide();
    m_start = AddButton(QStringLiteral("queuestart.png"), P(kStart), QStringLiteral("Start"));
    m_close = AddButton(QStringLiteral("close.png"), P(kClose), QStringLiteral("Close"));
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_up, &QAbstractButton::clicked, this, [this] { MoveSelected(-1); });
    connect(m_down, &QAbstractButton::clicked, this, [this] { MoveSelected(1); });
    connect(m_remove, &QAbstractButton::clicked, this, &CQueueDlg::RemoveSelected);
    connect(m_retry, &QAbstractButton::clicked, this, &CQueueDlg::RetrySelected);
    connect(m_start, &QAbstractButton::clicked, this, &CQueueDlg::StartRun);
    // Without a conversion window nothing is paused, but the list is still redrawn.
    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        if (m_converting)
            m_converting->OnPause();
        Refresh();
    });
    // Continue goes through StartRun, which calls OnContinue on an unfinished paused run instead
    // of opening a new window.
    connect(m_continue, &QAbstractButton::clicked, this, &CQueueDlg::StartRun);
    connect(m_close, &QAbstractButton::clicked, this, &CQueueDlg::reject);
    SetDefaultButton(m_start);

    Refresh();
}

CQueueDlg::~CQueueDlg()
{
    // A run still converting when the window goes (the program ends) leaves its job converting
    // in the queue's file: it is offered for resuming at the next start. The conversion window
    // goes before the pipeline it borrows.
    delete m_converting.data();
    // Deleting through a null QPointer is a no-op, so this also holds when no window is open.
    m_pipeline.reset();
}

void CQueueDlg::SetConversionServices(const ConversionServices& services)
{
    // The copy's messages field is overwritten with this window's pointer, so whatever the caller
    // put there is not used.
    m_services = services;
    m_services.messages = m_messages;
}

const QueueRun* CQueueDlg::Run() const
{
    // The QPointer turns null once the conversion window is destroyed (it deletes itself on
    // close), so Run is null from then on.
    return m_converting ? m_converting->Queue() : nullptr;
}

void CQueueDlg::StartRun()
{
    // An unfinished run is never replaced: a paused one continues, a running one is only brought
    // to the front.
    if (m_converting && !m_converting->Queue()->IsFinished()) {
        if (m_converting->Queue()->GetState() == QueueRun::State::Paused)
            m_converting->OnContinue();
        m_converting->raise();
        m_converting->activateWindow();
        Refresh();
        return;
    }
    // A zero from NextWaiting means no job waits, and nothing opens.
    if (m_queue.NextWaiting() == 0)
        return;
    // Called only when a new window is really about to open.
    if (m_beforeStart)
        m_beforeStart();
    // A finished window still showing its completion message gives way to the new run.
    delete m_converting.data();
    // The pipeline is made on the first start and kept for later runs; each window borrows it by
    // reference.
    if (!m_pipeline)
        m_pipeline = m_makePipeline();
    // The previous run's message is dropped so it does not show while the new run converts.
    m_completion.clear();
    m_converting = new CConverDlg(Skin(), *m_pipeline, m_queue, m_settings, m_services, parentWidget());
    m_converting->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_converting, &CConverDlg::Refreshed, this, &CQueueDlg::Refresh);
    // Queued, so Refresh runs after the destruction has finished rather than from inside the dying
    // window's destructor.
    connect(m_converting, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(this, &CQueueDlg::Refresh, Qt::QueuedConnection);
    });
    m_converting->show();
    Refresh();
}

int CQueueDlg::SelectedJob() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // A row without the id, or no selection at all, gives 0 (QVariant::toInt on an empty value).
    return selected.isEmpty() ? 0 : selected.front()->data(0, Qt::UserRole).toInt();
}

void CQueueDlg::Refresh()
{
    // The id is read before the rows are rewritten, because rewriting can put another job's id in
    // the selected row.
    const int selected = SelectedJob();
    const auto& jobs = m_queue.Jobs();
    // Rows are matched to jobs by position: surplus rows are cut from the end, missing rows are
    // appended, and then every row is rewritten.
    while (m_list->topLevelItemCount() > static_cast<int>(jobs.size()))
        delete m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1);
    while (m_list->topLevelItemCount() < static_cast<int>(jobs.size()))
        m_list->addTopLevelItem(new QTreeWidgetItem());
    QTreeWidgetItem* reselect = nullptr;
    int waiting = 0, done = 0, failed = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const ConversionJob& job = jobs[i];
        QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(i));
        item->setData(0, Qt::UserRole, job.id);
        item->setText(0, Text(job.Label()));
        const QString state = Text(job.StateText());
        item->setText(1, state);
        item->setToolTip(1, state);
        item->setForeground(1, SkinColor(StateColor(job.state)));
        // The written file once it is known, otherwise the planned output. Only the file name
        // shows; for example "/videos/Title 1.mp4" shows as "Title 1.mp4", with the full path in
        // the tooltip.
        const std::string file = job.written.empty() ? job.output : job.written;
        item->setText(2, Text(std::filesystem::path(file).filename().string()));
        item->setToolTip(2, Text(file));
        if (job.id == selected)
            reselect = item;
        // Each bool adds 0 or 1 to its count; done counts whatever Finished() reports.
        waiting += job.state == JobState::Waiting;
        done += job.Finished();
        failed += job.state == JobState::Failed;
    }
    // The selection follows its job when the rows moved under it.
    if (reselect && (!reselect->isSelected() || m_list->selectedItems().size() > 1)) {
        const QSignalBlocker quiet(m_list);
        m_list->clearSelection();
        m_list->setCurrentItem(reselect);
        reselect->setSelected(true);
    }

    const QueueRun* run = Run();
    // The message is kept in m_completion, so it still shows after the window (and with it Run) is
    // gone, until the next StartRun clears it.
    if (run && run->IsFinished() && !run->CompletionMessage().empty())
        m_completion = Text(run->CompletionMessage());
    QString status;
    // The status follows this priority: empty queue, then a running run, then the last completion
    // message, then the counts.
    if (jobs.empty()) {
        status = QStringLiteral("The queue is empty: Add to Queue adds the checked titles of a disc.");
    } else if (IsRunning()) {
        // TotalFraction is truncated; for example 0.437 gives "Converting, 43% of the queue".
        status = QStringLiteral("%1 %2% of the queue")
                     .arg(run->GetState() == QueueRun::State::Paused ? QStringLiteral("Paused,")
                                                                      : QStringLiteral("Converting,"))
                     .arg(static_cast<int>(run->TotalFraction() * 100));
    } else if (!m_completion.isEmpty()) {
        status = m_completion;
    } else {
        status = QStringLiteral("%1 waiting, %2 done, %3 failed").arg(waiting).arg(done).arg(failed);
    }
    m_status->setText(status);
    m_status->setToolTip(status);
    const bool paused = run && run->GetState() == QueueRun::State::Paused;
    m_pause->setVisible(!paused);
    m_continue->setVisible(paused);
    m_pause->setEnabled(IsRunning());
    // Start needs no unfinished run and at least one waiting job.
    m_start->setEnabled(!IsRunning() && waiting > 0);
    UpdateButtons();
}

void CQueueDlg::UpdateButtons()
{
    const int id = SelectedJob();
    const int index = m_queue.IndexOf(id);
    const ConversionJob* job = m_queue.Find(id);
    // No selection, or an id the queue does not know, leaves job null and disables every row
    // button. The converting job cannot be moved or removed.
    const bool movable = job && job->state != JobState::Converting;
    m_up->setEnabled(movable && index > 0);
    // For example, with 3 jobs, index 2 gives 3 < 3, which is false, so Down is off for the last
    // row.
    m_down->setEnabled(movable && index + 1 < static_cast<int>(m_queue.Jobs().size()));
    m_remove->setEnabled(movable);
    m_retry->setEnabled(job && (job->state == JobState::Failed || job->state == JobState::Cancelled));
}

void CQueueDlg::MoveSelected(int delta)
{
    const int id = SelectedJob();
    const ConversionJob* job = m_queue.Find(id);
    // Checked again here, since a click can come after the job has started converting.
    if (!job || job->state == JobState::Converting)
        return;
    m_queue.Move(id, delta);
    Refresh();
}

void CQueueDlg::RemoveSelected()
{
    const int id = SelectedJob();
    // When Remove reports false (for example no selection, id 0), the list is left as it is.
    if (!m_queue.Remove(id))
        return;
    // Without this, the selection would land on whichever job slides into the removed job's row.
    m_list->clearSelection();
    Refresh();
}

void CQueueDlg::RetrySelected()
{
    m_queue.Retry(SelectedJob());
    Refresh();
}

bool CQueueDlg::StopRun()
{
    if (!IsRunning())
        return true;
    // A null message box, or the answer Keep Converting, leaves the run going and returns false.
    const bool stop = m_messages &&
                      m_messages->Ask(this,
                                      QStringLiteral("Stop the queue? The job converting is cancelled; it can be "
                                                     "tried again later."),
                                      QStringLiteral("Stop Converting"), QStringLiteral("Keep Converting"));
    if (!stop)
        return false;
    // Checked again so that CancelAll is only called on a run that is still unfinished after the
    // answer.
    if (IsRunning())
        m_converting->CancelAll();
    Refresh();
    return true;
}

QString CQueueDlg::RowText(int row, int column) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    // An out-of-range row has no item and gives an empty string.
    return item ? item->text(column) : QString();
}

int CQueueDlg::RowCount() const
{
    return m_list->topLevelItemCount();
}

void CQueueDlg::SelectRow(int row)
{
    m_list->clearSelection();
    // An out-of-range row leaves nothing selected, and all row buttons turn off.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setSelected(true);
    UpdateButtons();
}

QString CQueueDlg::StatusText() const
{
    return m_status->text();
}
