/*
 * Runs one conversion (of a disc session or of a queue) behind a skinned progress dialog and
 * reports its end. A TitleRunDriver or QueueRunDriver owns the run. The run's Wake callback may
 * come from any thread, and it posts one PumpRun to this dialog's thread. PumpRun and a
 * 200-millisecond timer both advance the run, then Refresh copies its state into the labels, bars,
 * this window's title, the owner's title and the task-bar progress. When the run reaches Finished,
 * Ending is posted: it sends a notification, may run a shutdown countdown, then opens the
 * completion message, and accept follows it. Close and Cancel ask first where the run allows, then
 * go through CancelAll.
 */
#include "ui/CConverDlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

#include "ui/CCountdownDlg.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMyProgressCtrl.h"
#include "ui/CMyStatic.h"
#include "ui/ConversionDriver.h"
#include "ui/DesktopServices.h"
#include "ui/MessageBoxes.h"
#include "ui/QueueDriver.h"
#include "ui/SecondaryWindows.h"
#include "ui/media/VideoSurfaceWidget.h"
#include "ui/model/SkinLayout.h"

namespace {

// Skin rectangles and points become Qt ones field by field, and std::string becomes QString.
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

} // namespace

// The delegated constructor builds the widgets first, so m_preview exists before the settings are
// handed its surface and rectangle.
CConverDlg::CConverDlg(const SkinFiles& skin, IEntryPipeline& pipeline, DiscSession& session,
                       ConversionRunSettings settings, const ConversionServices& services, QWidget* owner)
    : CConverDlg(skin, services, settings.shutdownWhenDone, settings.openFolderWhenDone, owner)
{
    settings.previewSurface = m_preview;
    settings.previewRect = PreviewRect();
    settings.showPreview = true;
    // Failures and notes of the run are drawn from its entries and the status line; nothing is
    // shown in a box while it streams.
    MessageFunction note = [this](const std::string& text) { m_lastNote = Text(text); };
    // The run gets Wake, the note sink and a pointer to m_deferredShutdown. Ending later reads
    // that object's requested field to choose the countdown.
    m_run = std::make_unique<TitleRunDriver>(std::make_unique<ConversionRun>(
        pipeline, session, std::move(settings), [this] { Wake(); }, note, &m_deferredShutdown, m_services.shell,
        m_services.clock));
    Refresh();
}

CConverDlg::CConverDlg(const SkinFiles& skin, IEntryPipeline& pipeline, ConversionQueue& queue,
                       QueueRunSettings settings, const ConversionServices& services, QWidget* owner)
    : CConverDlg(skin, services, settings.shutdownWhenDone, settings.openFolderWhenDone, owner)
{
    settings.previewSurface = m_preview;
    settings.previewRect = PreviewRect();
    settings.showPreview = true;
    MessageFunction note = [this](const std::string& text) { m_lastNote = Text(text); };
    m_run = std::make_unique<QueueRunDriver>(
        queue, std::make_unique<QueueRun>(queue, pipeline, std::move(settings), [this] { Wake(); }, note,
                                          &m_deferredShutdown, m_services.shell, m_services.clock));
    Refresh();
}

ZRect CConverDlg::PreviewRect()
{
    using namespace skin::conversion;
    // Turns the skin's x, y, width and height into left, top, right() and bottom() corners.
    return ZRect{kPreview.x, kPreview.y, kPreview.right(), kPreview.bottom()};
}

CConverDlg::CConverDlg(const SkinFiles& skin, const ConversionServices& services, bool shutdownWhenDone,
                       bool openFolderWhenDone, QWidget* owner)
    : CSkinDialog(skin, owner), m_services(services)
{
    using namespace skin::conversion;
    setWindowTitle(QStringLiteral("Converting"));
    setAccessibleName(QStringLiteral("Converting"));
    SetBackground(QStringLiteral("convertingbk.png"));
    m_title = AddTitle(QStringLiteral("Converting"), Q(kTitleText));

    m_preview = new VideoSurfaceWidget(this);
    m_preview->setGeometry(Q(kPreview));
    m_preview->setAccessibleName(QStringLiteral("Preview"));
    // Drawn while the surface has no picture. m_showPreview is still null when this is set up, so
    // the text depends on the check box only once it exists.
    m_preview->setPlaceholder([this](QPainter& painter, const QRect& r) {
        painter.fillRect(r, SkinColor(skin::color::kVideoWell));
        painter.setPen(SkinColor(0xFFFFFF, 120));
        painter.setFont(SkinFont(skin::kFontPixelSize));
        painter.drawText(r, Qt::AlignCenter,
                         m_showPreview && !m_showPreview->isChecked() ? QStringLiteral("Preview is off")
                                                                      : QString());
    });

    auto check = [this, &skin](const QString& text, const skin::Rect& r, bool checked) {
        auto* box = new CMyCheckBox(text, this);
        box->SetImage(skin.Path(QStringLiteral("checkstates.png")));
        box->setGeometry(Q(r));
        box->setChecked(checked);
        box->setAccessibleName(text);
        return box;
    };
    m_showPreview = check(QStringLiteral("Show Preview"), kShowPreview, true);
    m_shutdownCheck = check(QStringLiteral("Shut down computer when conversion completed"), kShutdownCheck,
                            shutdownWhenDone);
    m_openFolderCheck = check(QStringLiteral("Open output folder when conversion completed"), kOpenFolderCheck,
                              openFolderWhenDone);

    m_entryCount = AddText(QString(), Q(kEntryCount), true);
    m_entryCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // A label and its value after it.
    auto pair = [this](const QString& label, const skin::Rect& r, CMyStatic** labelStatic = nullptr) {
        CMyStatic* shown = AddText(label, Q(r), true);
        if (labelStatic)
            *labelStatic = shown;
        const int at = QFontMetrics(font()).horizontalAdvance(label) + 8;
        CMyStatic* value = AddText(QString(), QRect(r.x + at, r.y, r.width - at, r.height));
        value->setFont(SkinFont(skin::kFontPixelSize, QFont::Medium));
        value->setAccessibleName(label);
        return value;
    };
    m_convertedLength =
        pair(QStringLiteral("Converted length of the current file:"), kConvertedLength, &m_convertedLengthLabel);
    m_elapsed = pair(QStringLiteral("Elapsed time:"), kElapsed);
    m_remaining = pair(QStringLiteral("Remaining time:"), kRemaining);

    auto bar = [this, &skin](const skin::Rect& r, const QString& tile, const QString& name) {
        auto* progress = new CMyProgressCtrl(this);
        progress->setGeometry(Q(r));
        progress->SetImage(skin.Path(tile));
        // Progress runs 0 to 1000, tenths of a percent, which Refresh divides by 10 for the title.
        progress->setRange(0, 1000);
        progress->setValue(0);
        progress->setAccessibleName(name);
        return progress;
    };
    m_entryBar = bar(kEntryProgress, QStringLiteral("progress1.png"), QStringLiteral("Current file"));
    m_totalBar = bar(kTotalProgress, QStringLiteral("progress2.png"), QStringLiteral("Total"));

    // What a damaged disc took: shown once it took anything.
    m_damage = AddText(QString(), Q(kDamage), true);
    m_damage->setFont(SkinFont(skin::kFontPixelSize, QFont::Medium));
    m_damage->SetTextColor(SkinColor(skin::color::kWarning));
    m_damage->setAccessibleName(QStringLiteral("Damage"));
    m_damage->hide();

    // Subtitles read into text: shown once the run reads any, in the damage line's row (beside
    // it, on the right, when a damaged disc took anything).
    m_textReading = AddText(QString(), Q(kDamage), true);
    m_textReading->setAccessibleName(QStringLiteral("Subtitles as text"));
    m_textReading->hide();

    m_status = AddText(QString(), Q(kStatus), true);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setAccessibleName(QStringLiteral("Status"));

    m_pause = AddButton(QStringLiteral("Pause2.png"), P(kPause), QStringLiteral("Pause"));
    // Pause and Continue share one spot, and Refresh shows exactly one of them.
    m_continue = AddButton(QStringLiteral("continue2.png"), P(kPause), QStringLiteral("Continue"));
    m_continue->hide();
    m_cancel = AddButton(QStringLiteral("Cancel.png"), P(kCancel), QStringLiteral("Cancel"));
    m_close = AddButton(QStringLiteral("close.png"), P(kClose), QStringLiteral("Close"));
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_pause, &QAbstractButton::clicked, this, &CConverDlg::OnPause);
    connect(m_continue, &QAbstractButton::clicked, this, &CConverDlg::OnContinue);
    connect(m_cancel, &QAbstractButton::clicked, this, &CConverDlg::OnCancel);
    // Close goes through the overridden reject, which may ask before stopping.
    connect(m_close, &QAbstractButton::clicked, this, &CConverDlg::reject);
    connect(m_showPreview, &QAbstractButton::toggled, this, &CConverDlg::OnShowPreview);
    // The two end-of-run choices reach the run at once, so unchecking during the run takes effect.
    connect(m_shutdownCheck, &QAbstractButton::toggled, this, [this](bool on) { m_run->SetShutdownWhenDone(on); });
    connect(m_openFolderCheck, &QAbstractButton::toggled, this, [this](bool on) { m_run->SetOpenFolderWhenDone(on); });

    setTabOrder(m_showPreview, m_shutdownCheck);
    setTabOrder(m_shutdownCheck, m_openFolderCheck);
    setTabOrder(m_openFolderCheck, m_pause);
    setTabOrder(m_pause, m_continue);
    setTabOrder(m_continue, m_cancel);

    // The owner's top-level title is kept so Refresh can prefix a percentage to it and the
    // destructor can put it back.
    if (owner) {
        m_owner = owner->window();
        m_ownerTitle = m_owner->windowTitle();
    }

    // The timer starts only in the first showEvent, together with the run.
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &CConverDlg::OnTimer);
}

const ConversionRun& CConverDlg::Run() const
{
    // The driver's run of the entry in turn; ShowTextReading handles the case where there is none.
    return *m_run->EntryRun();
}

const QueueRun* CConverDlg::Queue() const
{
    return m_run->Queue();
}

// Order matters: the timer stops first so no tick reaches a run being torn down. The owner's title
// and task progress are then restored.
CConverDlg::~CConverDlg()
{
    m_timer.stop();
    if (m_owner)
        m_owner->setWindowTitle(m_ownerTitle);
    if (m_services.taskProgress)
        m_services.taskProgress->Clear();
    // The run stops and releases its pipeline (and the renderer that draws on m_preview) here,
    // before the widgets go.
    m_run.reset();
}

// Only the first show starts the timer and the run; showing again after a hide does nothing more.
void CConverDlg::showEvent(QShowEvent* event)
{
    CSkinDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_timer.start();
    m_run->Start();
    Refresh();
}

// The exchange keeps at most one PumpRun queued. The first Wake sets the flag and posts, and later
// Wakes do nothing until PumpRun clears it.
void CConverDlg::Wake()
{
    // Any thread: only posts.
    if (!m_pumpPosted.exchange(true))
        QMetaObject::invokeMethod(this, &CConverDlg::PumpRun, Qt::QueuedConnection);
}

void CConverDlg::PumpRun()
{
    // Clearing first means a Wake arriving during Pump posts again instead of being lost.
    m_pumpPosted = false;
    // If Pump runs a nested event loop and a queued PumpRun arrives inside it, the inner call only
    // sets m_pumpAgain. The outer loop then pumps once more, until nothing is pending or the run
    // is finished.
    if (m_inPump) {
        m_pumpAgain = true;
        return;
    }
    m_inPump = true;
    do {
        m_pumpAgain = false;
        m_run->Pump();
    } while (m_pumpAgain && !m_run->IsFinished());
    m_inPump = false;
    Refresh();
    // m_ending makes sure Ending is posted once, even though PumpRun keeps running after the end.
    if (m_run->GetState() == ConversionRun::State::Finished && !m_ending) {
        m_ending = true;
        // Out of the pump: the end may open windows of its own.
        QMetaObject::invokeMethod(this, &CConverDlg::Ending, Qt::QueuedConnection);
    }
}

void CConverDlg::OnTimer()
{
    m_run->OnTimer();
    Refresh();
}

void CConverDlg::Refresh()
{
    const ConversionDriver& run = *m_run;
    const bool finished = run.IsFinished();
    // TotalProgress is in tenths of a percent: 456 gives 45.6, which rounds to 46.
    const int totalPercent = static_cast<int>(std::lround(run.TotalProgress() / 10.0));

    m_entryBar->setValue(run.EntryProgress());
    m_totalBar->setValue(run.TotalProgress());
    m_elapsed->setText(Text(run.ElapsedText()));
    m_remaining->setText(finished ? QStringLiteral("00:00:00") : Text(run.RemainingText()));
    m_convertedLength->setText(Text(run.ConvertedLengthText()));

    const QString name = Text(run.EntryName());
    m_entryCount->setText(Text(run.CountText()));
    // Over a queue the length converted is that of the job's title, named with its disc.
    const QString job = Text(run.EntryLabel());
    // When the label text changes, the value is moved to start 8 pixels past the new label's
    // width, as the constructor's pair helper does.
    const QString label = job.isEmpty() ? QStringLiteral("Converted length of the current file:") : job + QLatin1Char(':');
    if (m_convertedLengthLabel->text() != label) {
        m_convertedLengthLabel->setText(label);
        const int at = QFontMetrics(font()).horizontalAdvance(label) + 8;
        const QRect row = m_convertedLengthLabel->geometry();
        m_convertedLength->setGeometry(row.x() + at, row.y(), row.width() - at, row.height());
    }

    QString title;
    switch (run.GetState()) {
    case ConversionRun::State::Finished: title = QStringLiteral("Conversion completed"); break;
    case ConversionRun::State::Cancelled: title = QStringLiteral("Conversion cancelled"); break;
    case ConversionRun::State::Paused: title = QStringLiteral("Paused ") + name; break;
    default:
        // A started run with no entries and no start pending shows only "Converting". trimmed()
        // drops the trailing space when the name is empty.
        title = run.Empty() && m_started && !run.StartPending() ? QStringLiteral("Converting")
                                                                 : QStringLiteral("Converting ") + name;
        break;
    }
    m_title->setText(title.trimmed());
    // Task lists show window titles: the whole run's percentage first, in this window's title
    // and, while it runs, in the owner's (a dialog has no entry of its own in most task lists).
    if (finished)
        setWindowTitle(title);
    else
        setWindowTitle(QStringLiteral("%1% %2").arg(totalPercent).arg(title.trimmed()));
    // The owner gets its own title back once the run finishes, or before it starts.
    if (m_owner) {
        if (finished || !m_started)
            m_owner->setWindowTitle(m_ownerTitle);
        else
            m_owner->setWindowTitle(QStringLiteral("%1% %2").arg(totalPercent).arg(m_ownerTitle));
    }
    if (m_services.taskProgress) {
        if (finished || run.Empty())
            m_services.taskProgress->Clear();
        else
            m_services.taskProgress->SetProgress(run.TotalFraction());
    }

    // Pause and Continue swap with the paused state. All three run buttons go dead once the run is
    // finished.
    const bool paused = run.IsPaused();
    m_pause->setVisible(!paused);
    m_continue->setVisible(paused);
    m_pause->setEnabled(!finished);
    m_continue->setEnabled(!finished);
    m_cancel->setEnabled(!finished);

    // The losses of the whole run so far (the entry in turn included, as far as it was read).
    const double lost = run.LostSeconds();
    // The line is shown once any time is lost and is never hidden again here. " so far" is dropped
    // at the end.
    if (lost > 0) {
        m_damage->setText(QStringLiteral("Damaged disc: %1 skipped%2")
                              .arg(Text(LossSecondsText(lost)), finished ? QString() : QStringLiteral(" so far")));
        m_damage->show();
    }

    ShowTextReading();

    // Status priority: the empty-run text, then the failure count with the last failure, then the
    // latest note while unfinished; otherwise the status is blank.
    QString status;
    const int failed = run.FailedCount();
    if (m_started && run.Empty()) {
        status = Text(run.EmptyText());
    } else if (failed > 0) {
        status = (failed == 1 ? QStringLiteral("1 title failed. ") : QStringLiteral("%1 titles failed. ").arg(failed)) +
                 Text(run.LastFailure());
    } else if (!m_lastNote.isEmpty() && !finished) {
        status = m_lastNote;
    }
    m_status->SetTextColor(SkinColor(failed > 0 ? skin::color::kDanger : skin::color::kInkSoft));
    // The tooltip keeps the full status and doubles as the change test, so eliding runs only on
    // change. The limit is twice the label's width less 24, since word wrap gives two lines: at
    // 300 pixels wide that is 576.
    if (m_status->toolTip() != status) {
        m_status->setText(QFontMetrics(m_status->font()).elidedText(status, Qt::ElideRight, m_status->width() * 2 - 24));
        m_status->setToolTip(status);
    }
    emit Refreshed();
}

// Between a queue's jobs, or for a run that reads no text, the line keeps what it showed last.
void CConverDlg::ShowTextReading()
{
    // Between a queue's jobs there is no run to sample: the line keeps what it said last.
    const ConversionRun* entryRun = m_run->EntryRun();
    if (!entryRun || !entryRun->ReadsText())
        return;
    const ConversionRun& run = *entryRun;
    const qint64 read = run.TextUnitsRead();
    const qint64 found = run.TextUnitsFound();
    // Beside the damage line the words are fewer.
    const QString what = m_damage->isHidden() ? QStringLiteral("Subtitles as text") : QStringLiteral("Subtitles");
    // "N read" is used when finished or when all found units are read; otherwise "N of M read".
    QString text = run.IsFinished() || read == found ? QStringLiteral("%1: %2 read").arg(what).arg(read)
                                                     : QStringLiteral("%1: %2 of %3 read").arg(what).arg(read).arg(found);
    QStringList warnings;
    // Warnings from every entry of the run are counted, each named after its entry.
    for (const auto& e : run.Entries())
        for (const std::string& w : e.warnings)
            warnings << Text(e.name) + QStringLiteral(": ") + Text(w);
    if (!warnings.isEmpty())
        text += warnings.size() == 1 ? QStringLiteral(", 1 warning") : QStringLiteral(", %1 warnings").arg(warnings.size());
    // Beside a visible damage line, the text starts after it plus 16 pixels, but never past half
    // the row. With a row 500 wide, damage text of 180 moves it 196; damage text of 300 is capped
    // at 250.
    QRect row = Q(skin::conversion::kDamage);
    if (!m_damage->isHidden()) {
        const int taken = QFontMetrics(m_damage->font()).horizontalAdvance(m_damage->text()) + 16;
        row.setLeft(row.left() + std::min(taken, row.width() / 2));
        m_textReading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        m_textReading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_textReading->setGeometry(row);
    m_textReading->setText(QFontMetrics(m_textReading->font()).elidedText(text, Qt::ElideRight, row.width()));
    // The tooltip adds each warning on its own line after the summary.
    m_textReading->setToolTip(warnings.isEmpty() ? text : text + QLatin1Char('\n') + warnings.join(QLatin1Char('\n')));
    m_textReading->SetTextColor(SkinColor(warnings.isEmpty() ? skin::color::kInkSoft : skin::color::kWarning));
    m_textReading->show();
}

void CConverDlg::OnPause()
{
    m_run->Pause();
    Refresh();
}

void CConverDlg::OnContinue()
{
    m_run->Continue();
    Refresh();
}

void CConverDlg::OnCancel()
{
    // Only a driver that can cancel one job alone gets the three-way question, and only while
    // converting.
    if (m_run->CancelsOneAlone() && m_run->Converting()) {
        // Without a message service the answer is 1, which stops the whole queue.
        const int answer =
            m_services.messages
                ? m_services.messages->Choose(this,
                                              QStringLiteral("Cancel the job converting, or stop the queue?\nThe jobs "
                                                             "not started keep waiting when the queue stops."),
                                              {QStringLiteral("Cancel This Job"), QStringLiteral("Stop the Queue"),
                                               QStringLiteral("Keep Converting")})
                : 1;
        // Kept converting; or the run ended while the question was up: its end goes on as usual.
        if ((answer != 0 && answer != 1) || m_ending || m_run->IsFinished())
            return;
        // Answer 0 cancels only the current job and leaves the dialog open. A closed box or "Keep
        // Converting" has already returned above.
        if (answer == 0) {
            m_run->CancelEntry();
            Refresh();
            return;
        }
    }
    CancelAll();
}

// QDialog::reject is called directly so the overridden reject does not ask again.
void CConverDlg::CancelAll()
{
    m_timer.stop();
    m_run->Cancel();
    Refresh();
    QDialog::reject();
}

void CConverDlg::OnShowPreview(bool on)
{
    m_run->SetShowPreview(on);
    // Turning the preview off empties the surface, and the placeholder then says the preview is
    // off.
    if (!on)
        m_preview->clear();
    m_preview->update();
}

// Escape and Close arrive here. Once the end has started, closing is ignored.
void CConverDlg::reject()
{
    if (m_ending)
        return;   // the end of the run leads on to the completion message
    // While converting, a queue gets OnCancel's three-way question and a single run a yes/no
    // question. Without a message service stop is false, so the dialog stays open. When not
    // converting, it closes at once through CancelAll.
    if (m_started && m_run->Converting()) {
        if (m_run->CancelsOneAlone()) {
            OnCancel();
            return;
        }
        const bool stop = m_services.messages &&
                          m_services.messages->Ask(this,
                                                   QStringLiteral("Stop the conversion? The file being written is "
                                                                  "kept as far as it got."),
                                                   QStringLiteral("Stop Converting"), QStringLiteral("Keep Converting"));
        // The run may have ended while the question was up: its end goes on as usual.
        if (!stop || m_ending || m_run->IsFinished())
            return;
    }
    CancelAll();
}

// Stops the timer, refreshes a last time and notifies. It then goes straight to the completion
// message, or first through a countdown if the run recorded a shutdown request.
void CConverDlg::Ending()
{
    m_timer.stop();
    Refresh();
    if (m_services.taskProgress)
        m_services.taskProgress->Clear();
    Notify();
    if (!m_deferredShutdown.requested) {
        ShowCompletion();
        return;
    }
    m_countdown = new CCountdownDlg(Skin(), m_services.countdownSeconds, this, m_services.countdownTickMs);
    // The countdown deletes itself when closed. The finished handler clears the pointer and passes
    // on whether it was accepted.
    m_countdown->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_countdown, &QDialog::finished, this, [this](int result) {
        m_countdown = nullptr;
        AfterCountdown(result == QDialog::Accepted);
    });
    m_countdown->open();
}

// An accepted countdown asks for shutdown. On failure, the message gains the logind backend's last
// error when that is the service used and it has one. The completion message follows either way.
void CConverDlg::AfterCountdown(bool shutDown)
{
    if (shutDown) {
        m_shutdownAsked = true;
        if (m_services.shutdown && !m_services.shutdown->Shutdown()) {
            QString why = QStringLiteral("The computer could not be shut down.");
            if (auto* logind = dynamic_cast<LogindShutdown*>(m_services.shutdown); logind && !logind->LastError().isEmpty())
                why += QStringLiteral(" ") + logind->LastError();
            m_lastNote = why;
            if (m_services.messages)
                m_services.messages->Show(this, why);
        }
    }
    ShowCompletion();
}

// The outcome summary is filled only when the run gives outcome lines. The dialog accepts only
// after the message is closed.
void CConverDlg::ShowCompletion()
{
    m_completion = new CMsgDlg(Skin(), this);
    m_completion->setAttribute(Qt::WA_DeleteOnClose);
    QStringList lines;
    for (const std::string& line : m_run->OutcomeLines())
        lines << Text(line);
    if (!lines.isEmpty())
        m_completion->ShowOutcome(m_run->ConvertedCount(), m_run->FailedCount(), m_run->LossyCount(), lines);
    connect(m_completion, &QDialog::finished, this, [this] {
        m_completion = nullptr;
        m_ending = false;
        accept();
    });
    m_completion->open();
}

// Notifies only when a notifier exists and the dialog is not the active window. Errors outrank
// losses in the headline: 3 files with 1 lossy and none failed gives "3 files written, 1 with
// losses." under "Conversion completed with losses".
void CConverDlg::Notify()
{
    if (!m_services.notifier || isActiveWindow())
        return;
    const int files = m_run->FilesWritten();
    const int failed = m_run->FailedCount();
    const int lossy = m_run->LossyCount();
    QString body = files == 1 ? QStringLiteral("1 file written") : QStringLiteral("%1 files written").arg(files);
    if (lossy > 0)
        body += QStringLiteral(", %1 with losses").arg(lossy);
    if (failed > 0)
        body += failed == 1 ? QStringLiteral(", 1 title failed") : QStringLiteral(", %1 titles failed").arg(failed);
    body += QLatin1Char('.');
    m_services.notifier->Notify(failed > 0  ? QStringLiteral("Conversion finished with errors")
                                : lossy > 0 ? QStringLiteral("Conversion completed with losses")
                                            : QStringLiteral("Conversion completed"),
                                body);
}

// These read back what Refresh put on screen.
QString CConverDlg::ElapsedText() const
{
    return m_elapsed->text();
}

QString CConverDlg::RemainingText() const
{
    return m_remaining->text();
}

QString CConverDlg::ConvertedLengthText() const
{
    return m_convertedLength->text();
}

// Returns the tooltip, which holds the status before eliding.
QString CConverDlg::StatusText() const
{
    return m_status->toolTip();
}

QString CConverDlg::TitleText() const
{
    return m_title->text();
}

QString CConverDlg::CountText() const
{
    return m_entryCount->text();
}

// Empty while the line is hidden, that is, until some time was lost.
QString CConverDlg::DamageText() const
{
    return m_damage->isHidden() ? QString() : m_damage->text();
}

QString CConverDlg::TextReadingText() const
{
    return m_textReading->isHidden() ? QString() : m_textReading->text();
}

QString CConverDlg::TextReadingTip() const
{
    return m_textReading->toolTip();
}
