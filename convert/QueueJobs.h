// New jobs of a conversion queue from a disc's title list: every chosen entry becomes a job
// with its own choices (trim, picture, sound, subtitle) and the run's settings, named from the
// name template into the output folder without taking a name that is there or that another
// job of the queue will write.
//
// Threads: the thread that owns the queue and the session.
#pragma once

#include <string>
#include <vector>

#include "convert/ConversionQueue.h"
#include "titles/DiscSession.h"

struct NewJobSettings {
    FormatProfile profile{};        // with the settings' changes
    OutputVideoOptions video;
    TrackChoice tracks;
    int cpuUsagePercent = 100;
    LossLimit maxLoss;
    std::string outputFolder;
    std::string nameTemplate = "{title}";
    bool replace = false;           // a file of the same name may be replaced
    int firstNumber = 1;            // {n} of the first job added
};

// The first audio track's language code of a title ("en"), "" when the disc does not say.
std::string FirstAudioLanguage(const DvdTitleInfo& title);

// Adds a job for each of the session's entries `entries` (indexes into Entries()), in that
// order, for the disc `session` has open; the disc is named by DvdDiscName. The ids added.
std::vector<int> AddTitleJobs(ConversionQueue& queue, const DiscSession& session, const std::vector<int>& entries,
                              const NewJobSettings& settings);
