/*
 * Implements the parts of TitleRunDriver that are derived from the ConversionRun's entry list
 * rather than forwarded: whether the run counts as converting, the current entry's name and
 * position, the number of distinct files written, and the completion message's lines. Failure
 * reasons pass through Why, so they show file names instead of full paths.
 */
#include "ui/ConversionDriver.h"

#include <filesystem>
#include <set>

namespace {

// Why an entry failed, with its file named by its name alone (the folder is the run's).
std::string Why(const ConversionRun::Entry& entry)
{
    std::string why = entry.message;
    if (!entry.file.empty()) {
        const std::string name = std::filesystem::path(entry.file).filename().string();
        // Each occurrence of the full path in the message is replaced by its file name, and the
        // search resumes just past the inserted name: "/out/a.mkv exists" becomes "a.mkv exists".
        for (size_t at = why.find(entry.file); at != std::string::npos; at = why.find(entry.file, at + name.size()))
            why.replace(at, entry.file.size(), name);
    }
    return why;
}

} // namespace

bool TitleRunDriver::Converting() const
{
    const State state = m_run->GetState();
    // A run with no entries, or one that has finished, never counts as converting. Otherwise it
    // counts while running or paused, while a start is pending, or while an entry is current.
    return !m_run->IsFinished() && !m_run->Entries().empty() &&
           (state == State::Running || state == State::Paused || m_run->StartPending() || m_run->CurrentEntry() >= 0);
}

std::string TitleRunDriver::EntryName() const
{
    const int current = m_run->CurrentEntry();
    const auto& entries = m_run->Entries();
    // An out-of-range current index, such as -1 before the first entry, yields "".
    return current >= 0 && current < static_cast<int>(entries.size()) ? entries[current].name : std::string();
}

std::string TitleRunDriver::CountText() const
{
    const int current = m_run->CurrentEntry();
    const auto& entries = m_run->Entries();
    if (current < 0 || current >= static_cast<int>(entries.size()))
        return {};
    // Positions are 1-based: current index 1 among 3 entries gives "Title 2 of 3".
    return "Title " + std::to_string(current + 1) + " of " + std::to_string(entries.size());
}

int TitleRunDriver::FilesWritten() const
{
    // A set, so that converted entries written into the same file count once: two entries with
    // file "x.mkv" give 1.
    std::set<std::string> files;
    for (const auto& e : m_run->Entries()) {
        if (e.status == ConversionRun::EntryStatus::Converted)
            files.insert(e.file);
    }
    return static_cast<int>(files.size());
}

std::string TitleRunDriver::LastFailure() const
{
    std::string last;
    // Every entry is scanned and later failures overwrite earlier ones, so the result is the last
    // failure in run order.
    for (const auto& e : m_run->Entries()) {
        if (e.status == ConversionRun::EntryStatus::Failed)
            last = e.name + ": " + Why(e);
    }
    return last;
}

std::vector<std::string> TitleRunDriver::OutcomeLines() const
{
    // A title that failed or lost parts, in run order; nothing when all went well.
    std::vector<std::string> lines;
    for (const auto& e : m_run->Entries()) {
        if (e.status == ConversionRun::EntryStatus::Failed)
            lines.push_back(e.name + ": " + Why(e));
        else if (e.status == ConversionRun::EntryStatus::Converted && e.HasLosses())
            lines.push_back(e.name + ": " + LossLineText(e.lostSeconds, e.lost));
    }
    // What reading subtitles into text skipped.
    for (const auto& e : m_run->Entries())
        for (const std::string& w : e.warnings)
            lines.push_back(e.name + ": " + w);
    return lines;
}
