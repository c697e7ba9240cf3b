/*
 * Turns chosen entries of a disc's title list into queued conversion jobs. AddTitleJobs copies
 * each entry's clip and the run's settings into a job, fills the name fields (disc, title, running
 * number, first audio language, profile, date), expands the name template, then picks the output
 * path: the plain path in the folder when replacing is allowed, otherwise a free path checked
 * against the queue's claimed outputs. FirstAudioLanguage reads the two-letter code from a title's
 * first audio track.
 */
#include "convert/QueueJobs.h"

#include <cctype>
#include <filesystem>

#include "convert/OutputNames.h"
#include "dvd/DvdVolumeLabel.h"
#include "titles/TitleTexts.h"

std::string FirstAudioLanguage(const DvdTitleInfo& title)
{
    if (title.audioCount <= 0)
        return {};
    const uint32_t code = title.audioLanguage[0];
    // Bits 8 to 15 hold the first letter and bits 0 to 7 the second; a byte that is not a letter,
    // a zero byte included, gives "".
    std::string lang{static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
    for (char& c : lang) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lang;
}

std::vector<int> AddTitleJobs(ConversionQueue& queue, const DiscSession& session, const std::vector<int>& entries,
                              const NewJobSettings& settings)
{
    std::vector<int> ids;
    const std::string source = session.SourcePath();
    const std::string disc = DvdDiscName(source);
    const std::string ext = FieldText(settings.profile.FormatExt);
    const std::string today = TodayText();
    // Skipped indexes take no number, since n++ runs only for valid entries.
    int n = settings.firstNumber;
    for (int index : entries) {
        if (index < 0 || index >= static_cast<int>(session.Entries().size()))
            continue;
        const TitleEntry& entry = session.Entries()[static_cast<size_t>(index)];
        ConversionJob job;
        job.source = source;
        job.disc = disc;
        job.clip = entry.clip;
        // The session's shared picture settings, when it has them, replace each entry's own.
        if (session.SharedPictureSettings())
            job.clip.picture = *session.SharedPictureSettings();
        job.profile = settings.profile;
        job.video = settings.video;
        job.tracks = settings.tracks;
        job.cpuUsagePercent = settings.cpuUsagePercent;
        job.maxLoss = settings.maxLoss;
        job.added = today;
        NameFields fields;
        fields.disc = disc;
        fields.title = EntryName(job.clip, "");
        fields.n = n++;
        if (const DvdTitleInfo* title = session.TitleInfo(job.clip.titleIndex))
            fields.lang = FirstAudioLanguage(*title);
        fields.profile = FieldText(settings.profile.ProfileName);
        fields.date = today;
        const std::string name = ExpandNameTemplate(settings.nameTemplate, fields);
        job.replace = settings.replace;
        job.output = settings.replace ? (std::filesystem::path(settings.outputFolder) / (name + ext)).string()
                                      : FreeOutputPath(settings.outputFolder, name, ext, queue.ClaimedOutputs());
        ids.push_back(queue.Add(job));
    }
    return ids;
}
