/*
 * Answers, on a worker thread, which closed captions each asked-about title of a disc carries, and
 * hands the answers back to the owner's thread as the Found signal. Ask queues questions and
 * Forget drops them; both wake the worker through m_wake, and it takes questions one at a time
 * from the front of the queue. The worker reads each question's path through a disc handle it
 * keeps open until a question names another path, Forget is called or the object is destroyed.
 * m_reading counts a taken question from the moment the worker pops it until Answer runs on the
 * owner's thread, so Pending reaches zero only once the signal has been emitted.
 */
#include "app/CaptionProbe.h"

#include "convert/SubtitleScan.h"
#include "dvd/DvdAccess.h"

CaptionProbe::CaptionProbe(QObject* parent) : QObject(parent)
{
    m_worker = std::thread([this] { Work(); });
}

CaptionProbe::~CaptionProbe()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        // Questions still waiting get no answer; the join below waits only for the title being
        // read, if any.
        m_questions.clear();
    }
    m_wake.notify_all();
    m_worker.join();
}

void CaptionProbe::Ask(const std::string& path, int generation, int title)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Example: with generation 1 questions waiting, Ask(path, 2, 3) drops them all. The
        // duplicate check below then only sees questions of generation 2.
        std::erase_if(m_questions, [&](const Question& q) { return q.generation != generation; });
        for (const Question& q : m_questions)
            if (q.title == title)
                return;
        m_questions.push_back({path, generation, title});
    }
    m_wake.notify_all();
}

void CaptionProbe::Forget()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_questions.clear();
        m_release = true;
    }
    m_wake.notify_all();
}

int CaptionProbe::Pending() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Counts questions still queued plus taken ones whose Answer has not run yet.
    return static_cast<int>(m_questions.size()) + m_reading;
}

void CaptionProbe::Work()
{
    DvdHandle disc = 0;
    std::string open;  // the path `disc` was opened from
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        // The predicate guards against spurious wake-ups; a question already queued is not waited
        // for again.
        m_wake.wait(lock, [this] { return m_stopping || m_release || !m_questions.empty(); });
        if (m_stopping)
            break;
        // The disc open goes before a question about another one (or when let go of).
        if (m_release || (disc != 0 && !m_questions.empty() && m_questions.front().path != open)) {
            m_release = false;
            // The close happens outside the lock, so Ask and Forget are not held up by a slow
            // drive; `continue` then re-checks the queue.
            lock.unlock();
            if (disc != 0)
                MyDVDClose(disc);
            disc = 0;
            open.clear();
            lock.lock();
            continue;
        }
        const Question q = m_questions.front();
        m_questions.pop_front();
        ++m_reading;
        lock.unlock();
        // A failed open leaves `disc` at 0, so the next question tries again, and this one is
        // answered with both flags false.
        if (disc == 0) {
            disc = MyDVDOpen(q.path.c_str());
            open = disc != 0 ? q.path : std::string();
        }
        TitleCaptions found;
        if (disc != 0)
            ProbeTitleCaptions(disc, q.title, kProbeBytes, &found);
        lock.lock();
        // The answer is posted under the lock: the destructor, once it holds the lock, knows
        // that nothing more is posted (what was posted dies with this object).
        if (!m_stopping)
            QMetaObject::invokeMethod(
                this, [this, q, found] { Answer(q.generation, q.title, found.HasCC1(), found.HasCC3()); },
                Qt::QueuedConnection);
        else
            --m_reading;
    }
    lock.unlock();
    if (disc != 0)
        MyDVDClose(disc);
}

void CaptionProbe::Answer(int generation, int title, bool cc1, bool cc3)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Runs on the owner's thread, so Pending stays above zero until the queued answer is
        // delivered.
        --m_reading;
    }
    emit Found(generation, title, cc1, cc3);
}
