/*
 * Reads DVD subtitle units as text on a pool of worker threads and returns timed cues in the order
 * the units were added. Start opens one recogniser per thread and starts the threads. Add queues
 * units and blocks while kMaxWaitingUnits are waiting, and each worker decodes, cleans and reads a
 * unit, then stores the result in its slot. Results are released to m_cues only in unit order, so
 * a slow unit holds back later ones. Finish waits for every slot to be released, then Stop joins
 * the threads; all shared state is under m_lock, and m_changed signals each change.
 */
#include "filters/SubtitleTextReader.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "filters/SubpictureCleaning.h"
#include "filters/SubpictureDecoder.h"
#include "filters/SubtitleRecogniser.h"

namespace {

// Letters are cleaned at twice the disc's size, with a margin of 20 pixels.
constexpr int kScale = 2;
constexpr int kMargin = 20;

std::string ClockTime(int64_t time)
{
    // Time goes from 100 ns to milliseconds, rounded: 12,345,678 gives 1235 ms, shown as
    // 00:00:01.235, and negative times show as zero.
    const int64_t ms = std::max<int64_t>(0, (time + 5000) / 10000);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", (long long)(ms / 3600000),
                  (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
    return text;
}

}  // namespace

SubtitleTextReader::SubtitleTextReader(const Options& options) : m_options(options) {}

SubtitleTextReader::~SubtitleTextReader()
{
    Stop();
}

bool SubtitleTextReader::Start(std::string* error)
{
    // There are between 1 and 8 workers, whatever the option says.
    const int count = std::clamp(m_options.threads, 1, 8);
    // Each thread opens its own recogniser first, so that a missing language is known here.
    std::vector<std::unique_ptr<SubtitleRecogniser>> recognisers;
    for (int i = 0; i < count; ++i) {
        auto r = std::make_unique<SubtitleRecogniser>();
        std::string warning;
        // Returning here leaves no thread started, with error already set by Open.
        if (!r->Open(m_options.language, &warning, error))
            return false;
        // Every recogniser gets the same language, so the first warning is enough.
        if (i == 0 && !warning.empty())
            Warn(warning);
        recognisers.push_back(std::move(r));
    }
    for (int i = 0; i < count; ++i) {
        // Each thread gets its own recogniser and, below, its own decoder, and neither is shared
        // with another thread.
        m_threads.emplace_back([this, r = std::shared_ptr<SubtitleRecogniser>(std::move(recognisers[size_t(i)]))] {
            SubpictureDecoder decoder;
            if (m_options.paletteValid)
                decoder.SetPalette(m_options.palette);
            for (;;) {
                Job job;
                {
                    std::unique_lock lock(m_lock);
                    m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                    // When stopping, the queue is still emptied first; a worker returns only once
                    // nothing is left.
                    if (m_queue.empty())
                        return;
                    job = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                // Wakes an Add that is waiting for room.
                m_changed.notify_all();  // room in the queue
                DecodedSubpicture picture;
                GreyImage image;
                TextCue cue{job.start, job.stop, {}};
                const bool decoded = decoder.Decode(job.unit.data(), job.unit.size(), &picture);
                if (decoded && CleanSubpictureText(picture, kScale, kMargin, &image))
                    cue.text = r->Read(image);
                std::lock_guard lock(m_lock);
                if (!decoded)
                    m_warnings.push_back("the subtitle at " + ClockTime(job.start) + " is damaged; skipped");
                // Results wait in unit order until every earlier one is done.
                const int64_t first = m_added - int64_t(m_results.size());
                Result& result = m_results[size_t(job.number - first)];
                result.done = true;
                result.cue = std::move(cue);
                while (!m_results.empty() && m_results.front().done) {
                    // Units without text are dropped but still counted as read.
                    if (!m_results.front().cue.text.empty())
                        m_cues.push_back(std::move(m_results.front().cue));
                    m_results.pop_front();
                    ++m_read;
                }
                m_changed.notify_all();
            }
        });
    }
    return true;
}

void SubtitleTextReader::Add(std::vector<uint8_t> unit, int64_t start, int64_t stop)
{
    {
        std::unique_lock lock(m_lock);
        // Blocks the producer while the queue is full.
        m_changed.wait(lock, [&] { return m_stopping || m_queue.size() < kMaxWaitingUnits; });
        // The unit is dropped after Stop or when no thread was started.
        if (m_stopping || m_threads.empty())
            return;
        // The job number and its result slot are made under one lock, so slot order matches job
        // numbers.
        m_queue.push_back(Job{m_added++, std::move(unit), start, stop});
        m_results.emplace_back();
    }
    m_changed.notify_all();
}

void SubtitleTextReader::Finish()
{
    {
        std::unique_lock lock(m_lock);
        // Waits until every result slot has been released; an empty thread list also ends the
        // wait.
        m_changed.wait(lock, [&] { return m_results.empty() || m_threads.empty(); });
    }
    Stop();
}

void SubtitleTextReader::Stop()
{
    {
        std::lock_guard lock(m_lock);
        // The flag is set under the lock so a worker that is waiting cannot miss it.
        m_stopping = true;
    }
    m_changed.notify_all();
    // Joining also waits for the workers to empty the queue, and clearing the list lets a second
    // call, such as the one from the destructor, do nothing.
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
}

void SubtitleTextReader::Warn(const std::string& text)
{
    std::lock_guard lock(m_lock);
    m_warnings.push_back(text);
}

std::vector<TextCue> SubtitleTextReader::Cues() const
{
    std::lock_guard lock(m_lock);
    return m_cues;
}

std::vector<std::string> SubtitleTextReader::TakeWarnings()
{
    std::lock_guard lock(m_lock);
    // Takes the warnings and leaves the list empty.
    return std::exchange(m_warnings, {});
}

int64_t SubtitleTextReader::UnitsAdded() const
{
    std::lock_guard lock(m_lock);
    return m_added;
}

int64_t SubtitleTextReader::UnitsRead() const
{
    std::lock_guard lock(m_lock);
    return m_read;
}
