/*
 * Keeps the list of conversion jobs and stores it as a versioned JSON file. Load reads every job
 * through JobOf and refuses the whole file when the version is later or any job is malformed. Save
 * writes a temporary file, syncs it and renames it over the old one. The changing methods save at
 * once through SaveQuietly (SetFraction only when the whole percent changes, ResumeInterrupted
 * only when a job changed). Enumerations go into the file as text keys through small pair tables,
 * and profile text fields are converted between the file's UTF-8 and their UTF-16 or char arrays.
 */
#include "convert/ConversionQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "convert/OutputNames.h"
#include "titles/TitleTexts.h"

using nlohmann::json;

namespace {

// The form of the file; a file of a later form is refused rather than misread.
constexpr int kQueueFileVersion = 1;

// Job state keys. The first entry is KeyOf's fallback; a state key that is not listed is refused
// when read (ParseJobState), not defaulted.
constexpr std::pair<JobState, const char*> kStateKeys[] = {
    {JobState::Waiting, "waiting"}, {JobState::Converting, "converting"},
    {JobState::Done, "done"},       {JobState::DoneWithLosses, "done-with-losses"},
    {JobState::Failed, "failed"},   {JobState::Cancelled, "cancelled"},
};

// The first entry (soft) is what ValueOf returns for a mode key that is not listed.
constexpr std::pair<SubtitleMode, const char*> kSubtitleModes[] = {
    {SubtitleMode::Soft, "soft"}, {SubtitleMode::Burn, "burn"}, {SubtitleMode::Forced, "forced"},
    {SubtitleMode::Text, "text"}};
// Auto is the fallback for an unknown field-processing key.
constexpr std::pair<FieldChoice, const char*> kFieldChoices[] = {
    {FieldChoice::Auto, "auto"}, {FieldChoice::On, "on"}, {FieldChoice::Off, "off"}};

// Linear search of a pair table; a value not in the table gets the first entry's key.
template <typename E, size_t N>
const char* KeyOf(const std::pair<E, const char*> (&table)[N], E value)
{
    for (const auto& [v, key] : table)
        if (v == value)
            return key;
    return table[0].second;
}

// The reverse of KeyOf. An unknown key such as "sideways" reads as the table's first value, so a
// misspelt option falls back to its default instead of failing the load.
template <typename E, size_t N>
E ValueOf(const std::pair<E, const char*> (&table)[N], const std::string& key)
{
    for (const auto& [v, k] : table)
        if (key == k)
            return v;
    return table[0].first;
}

// UTF-8 text (as the file holds it) into a UTF-16 profile field; bad sequences become U+FFFD.
std::u16string Utf16Of(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Number of continuation bytes from the lead byte: 0xxxxxxx gives 0, 110xxxxx 1, 1110xxxx
        // 2, 11110xxx 3; a stray continuation byte or a lead of 0xF8 and above gives -1.
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // The lead byte's payload bits; for -1 the value is never used, as ok is false.
        char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        // The sequence's last byte, at i + extra, must lie inside the text.
        bool ok = extra >= 0 && i + extra < text.size();
        // Each continuation byte must be 10xxxxxx and adds six bits, e.g. C3 A9: 0x03, then (0x03
        // << 6) | 0x29 = 0xE9.
        for (int k = 1; ok && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Only the bad lead byte is skipped, so the bytes after it are decoded afresh: C3 41 gives
        // U+FFFD then 'A'.
        if (!ok) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        // Code points above the BMP become a surrogate pair, e.g. U+1F600: 0xF600 after the
        // subtraction, high 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Reads a text key into a fixed array; a missing key gives an empty string, and the overload is
// chosen by the field's element type, with N as its capacity.
template <size_t N>
void ReadText(const json& j, const char* key, char16_t (&field)[N])
{
    AssignUtf16Field(field, N, Utf16Of(j.value(key, std::string())));
}
template <size_t N>
void ReadText(const json& j, const char* key, char (&field)[N])
{
    AssignCharField(field, N, j.value(key, std::string()));
}

// Every profile field under its own key; ProfileOf reads back exactly these keys, with the two
// enable flags as booleans.
json ProfileJson(const FormatProfile& p)
{
    return {
        {"index", p.Index},
        {"extension", FieldText(p.FormatExt)},
        {"name", FieldText(p.ProfileName)},
        {"resolutions", FieldText(p.Resolutions)},
        {"frame_rates", FieldText(p.FrameRates)},
        {"video_bit_rates", FieldText(p.VideoBitRates)},
        {"audio_bit_rates", FieldText(p.AudioBitRates)},
        {"sample_rates", FieldText(p.SampleRates)},
        {"channel_choices", FieldText(p.Channels)},
        {"video_codecs", FieldText(p.VideoCodecs)},
        {"audio_codecs", FieldText(p.AudioCodecs)},
        {"video", p.VideoEnabled != 0},
        {"width", p.Width},
        {"height", p.Height},
        {"video_bit_rate", p.VideoBitRate},
        {"frame_rate", p.FrameRate},
        {"video_codec", FieldText(p.VideoCodecName)},
        {"audio", p.AudioEnabled != 0},
        {"sample_rate", p.SampleRate},
        {"channels", p.Channel},
        {"audio_bit_rate", p.AudioBitRate},
        {"audio_codec", FieldText(p.AudioCodecName)},
    };
}

// Starts from a zeroed profile and requires no key, so a missing key leaves zero or empty text.
FormatProfile ProfileOf(const json& j)
{
    FormatProfile p{};
    p.Index = j.value("index", 0);
    ReadText(j, "extension", p.FormatExt);
    ReadText(j, "name", p.ProfileName);
    ReadText(j, "resolutions", p.Resolutions);
    ReadText(j, "frame_rates", p.FrameRates);
    ReadText(j, "video_bit_rates", p.VideoBitRates);
    ReadText(j, "audio_bit_rates", p.AudioBitRates);
    ReadText(j, "sample_rates", p.SampleRates);
    ReadText(j, "channel_choices", p.Channels);
    ReadText(j, "video_codecs", p.VideoCodecs);
    ReadText(j, "audio_codecs", p.AudioCodecs);
    p.VideoEnabled = j.value("video", false) ? 1 : 0;
    p.Width = j.value("width", 0);
    p.Height = j.value("height", 0);
    p.VideoBitRate = j.value("video_bit_rate", 0);
    p.FrameRate = j.value("frame_rate", 0);
    ReadText(j, "video_codec", p.VideoCodecName);
    p.AudioEnabled = j.value("audio", false) ? 1 : 0;
    p.SampleRate = j.value("sample_rate", 0);
    p.Channel = j.value("channels", 0);
    p.AudioBitRate = j.value("audio_bit_rate", 0);
    ReadText(j, "audio_codec", p.AudioCodecName);
    return p;
}

// Title and chapter are written counted from 1, and the progress as a whole percent rounded down,
// e.g. 0.4567 is stored as 45 and reads back as 0.45.
json JobJson(const ConversionJob& job)
{
    const ClipItem& c = job.clip;
    const PictureSettings& pic = c.picture;
    return {
        {"id", job.id},
        {"state", JobStateKey(job.state)},
        {"percent", std::floor(job.fraction * 100)},
        {"message", job.message},
        {"source", job.source},
        {"disc", job.disc},
        {"title", c.titleIndex + 1},
        {"chapter", c.chapterIndex + 1},
        {"length_ms", c.lengthMs},
        {"trim_start_ms", c.trimStartMs},
        {"trim_length_ms", c.trimLengthMs},
        {"picture",
         {{"zoom", pic.zoomMode},
          {"crop", {pic.cropLeft, pic.cropTop, pic.cropRight, pic.cropBottom}},
          {"volume", pic.volume},
          {"brightness", pic.brightness},
          {"saturation", pic.saturation},
          {"hue", pic.hue}}},
        {"audio_stream", c.audioStreamId},
        {"subtitle_stream", c.subtitleStreamId},
        {"subtitle_text", c.subtitleAsText},
        {"angle", c.angle},
        {"profile", ProfileJson(job.profile)},
        {"video_options",
         {{"anamorphic", job.video.anamorphic},
          {"source_frame_rate", job.video.sourceFrameRate},
          {"deinterlace", KeyOf(kFieldChoices, job.video.deinterlace)},
          {"detelecine", KeyOf(kFieldChoices, job.video.detelecine)},
          {"auto_crop", job.video.autoCrop}}},
        {"tracks",
         {{"audio", job.tracks.audio},
          {"audio_copy", job.tracks.audioCopy},
          {"subtitles", job.tracks.subtitles},
          {"subtitle_mode", KeyOf(kSubtitleModes, job.tracks.subtitleMode)},
          {"text_files", job.tracks.textFiles},
          {"chapters", job.tracks.chapters}}},
        {"cpu_usage", job.cpuUsagePercent},
        {"max_loss", {{"seconds", job.maxLoss.seconds}, {"share", job.maxLoss.share}}},
        {"output", job.output},
        {"partial", job.partial},
        {"replace", job.replace},
        {"written", job.written},
        {"written_seconds", job.writtenSeconds},
        {"lost_seconds", job.lostSeconds},
        {"added", job.added},
    };
}

// id, state, source, title, profile and output are required (at throws without them), and an
// unknown state throws too; either makes Load refuse the whole file.
ConversionJob JobOf(const json& j)
{
    ConversionJob job;
    job.id = j.at("id").get<int>();
    if (!ParseJobState(j.at("state").get<std::string>(), &job.state))
        throw std::runtime_error("unknown job state '" + j.at("state").get<std::string>() + "'");
    // Back to a fraction, kept in 0 to 1 whatever the file holds.
    job.fraction = std::clamp(j.value("percent", 0.0) / 100.0, 0.0, 1.0);
    job.message = j.value("message", std::string());
    job.source = j.at("source").get<std::string>();
    job.disc = j.value("disc", std::string());
    ClipItem& c = job.clip;
    // Back to indices counted from 0; a missing chapter gives -1.
    c.titleIndex = j.at("title").get<int32_t>() - 1;
    c.chapterIndex = j.value("chapter", 0) - 1;
    c.lengthMs = j.value("length_ms", int64_t{0});
    c.trimStartMs = j.value("trim_start_ms", int64_t{0});
    // Without a trim length the job covers the entry's whole length.
    c.trimLengthMs = j.value("trim_length_ms", c.lengthMs);
    if (const auto pic = j.find("picture"); pic != j.end()) {
        PictureSettings& p = c.picture;
        // Each missing picture key keeps the ClipItem's own default.
        p.zoomMode = pic->value("zoom", p.zoomMode);
        // The crop is taken only as an array of exactly four numbers; anything else leaves the
        // default crop.
        if (const auto crop = pic->find("crop"); crop != pic->end() && crop->is_array() && crop->size() == 4) {
            p.cropLeft = (*crop)[0].get<int32_t>();
            p.cropTop = (*crop)[1].get<int32_t>();
            p.cropRight = (*crop)[2].get<int32_t>();
            p.cropBottom = (*crop)[3].get<int32_t>();
        }
        p.volume = pic->value("volume", p.volume);
        p.brightness = pic->value("brightness", p.brightness);
        p.saturation = pic->value("saturation", p.saturation);
        p.hue = pic->value("hue", p.hue);
    }
    c.audioStreamId = j.value("audio_stream", kSessionStream);
    c.subtitleStreamId = j.value("subtitle_stream", kSessionStream);
    c.subtitleAsText = j.value("subtitle_text", false);
    // An angle of 0 or below is read as 1.
    c.angle = std::max(1, j.value("angle", 1));
    job.profile = ProfileOf(j.at("profile"));
    // Without this object the job keeps its default video options.
    if (const auto v = j.find("video_options"); v != j.end()) {
        job.video.anamorphic = v->value("anamorphic", false);
        job.video.sourceFrameRate = v->value("source_frame_rate", false);
        job.video.deinterlace = ValueOf(kFieldChoices, v->value("deinterlace", std::string("auto")));
        job.video.detelecine = ValueOf(kFieldChoices, v->value("detelecine", std::string("auto")));
        job.video.autoCrop = v->value("auto_crop", false);
    }
    if (const auto t = j.find("tracks"); t != j.end()) {
        job.tracks.audio = t->value("audio", std::vector<std::string>{});
        job.tracks.audioCopy = t->value("audio_copy", false);
        job.tracks.subtitles = t->value("subtitles", std::vector<std::string>{});
        job.tracks.subtitleMode = ValueOf(kSubtitleModes, t->value("subtitle_mode", std::string("soft")));
        job.tracks.textFiles = t->value("text_files", false);
        // Chapters default to on; the other track options default to off or empty.
        job.tracks.chapters = t->value("chapters", true);
    }
    job.cpuUsagePercent = j.value("cpu_usage", 100);
    if (const auto m = j.find("max_loss"); m != j.end()) {
        // A missing seconds limit keeps the job's default; a missing share becomes 0.
        job.maxLoss.seconds = m->value("seconds", job.maxLoss.seconds);
        job.maxLoss.share = m->value("share", 0.0);
    }
    job.output = j.at("output").get<std::string>();
    // Without a stored partial path it is derived from the output, as Add does.
    job.partial = j.value("partial", PartialOutputPath(job.output));
    job.replace = j.value("replace", false);
    job.written = j.value("written", std::string());
    job.writtenSeconds = j.value("written_seconds", 0.0);
    job.lostSeconds = j.value("lost_seconds", 0.0);
    job.added = j.value("added", std::string());
    return job;
}

}  // namespace

const char* JobStateKey(JobState state)
{
    return KeyOf(kStateKeys, state);
}

// Unlike ValueOf it reports an unknown key with false and leaves *state unchanged.
bool ParseJobState(const std::string& key, JobState* state)
{
    for (const auto& [value, k] : kStateKeys) {
        if (key == k) {
            *state = value;
            return true;
        }
    }
    return false;
}

std::string ConversionJob::Label() const
{
    // The entry's name, followed by " of " and the disc when a disc name is known.
    const std::string title = EntryName(clip, "");
    return disc.empty() ? title : title + " of " + disc;
}

std::string ConversionJob::StateText() const
{
    switch (state) {
    case JobState::Waiting: return "Waiting";
    // The percent is rounded down, so 0.999 shows "Converting 99%".
    case JobState::Converting: return "Converting " + std::to_string(static_cast<int>(std::floor(fraction * 100))) + "%";
    case JobState::Done: return "Done";
    case JobState::DoneWithLosses: return message.empty() ? "Done with losses" : "Done with losses: " + message;
    case JobState::Failed: return message.empty() ? "Failed" : "Failed: " + message;
    case JobState::Cancelled: return "Cancelled";
    }
    // Reached only for a value outside the listed states.
    return {};
}

// XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME/.local/share, and without
// HOME the temporary directory. HOME=/home/u gives /home/u/.local/share/ZaDeroza/queue.json.
std::string ConversionQueue::DefaultFile()
{
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return (base / "ZaDeroza" / "queue.json").string();
}

bool ConversionQueue::Load(std::string* error)
{
    // Cleared first, so a refused file leaves an empty queue with ids starting at 1.
    m_jobs.clear();
    m_nextId = 1;
    if (m_file.empty())
        return true;
    std::ifstream in(m_file, std::ios::binary);
    // A file that cannot be opened counts as no queue yet, which is not an error.
    if (!in)
        return true;  // no queue yet
    std::stringstream text;
    text << in.rdbuf();
    try {
        const json doc = json::parse(text.str());
        // A missing version key throws like any other malformed content.
        const int version = doc.at("version").get<int>();
        if (version > kQueueFileVersion)
            throw std::runtime_error("written by a later version (" + std::to_string(version) + ")");
        std::vector<ConversionJob> jobs;
        for (const json& j : doc.at("jobs"))
            jobs.push_back(JobOf(j));
        // Next id is at least 1 and above every loaded id: next_id 3 with ids 1 and 7 gives 8, so
        // new jobs never repeat a loaded id.
        m_nextId = std::max(1, doc.value("next_id", 1));
        for (const ConversionJob& job : jobs)
            m_nextId = std::max(m_nextId, job.id + 1);
        m_jobs = std::move(jobs);
    } catch (const std::exception& e) {
        if (error)
            *error = m_file + " is not a conversion queue: " + e.what();
        return false;
    }
    return true;
}

bool ConversionQueue::Save(std::string* error)
{
    m_saveError.clear();
    if (m_file.empty())
        return true;
    json jobs = json::array();
    for (const ConversionJob& job : m_jobs)
        jobs.push_back(JobJson(job));
    // Indented by two spaces and ended with a newline.
    const std::string text =
        json{{"version", kQueueFileVersion}, {"next_id", m_nextId}, {"jobs", std::move(jobs)}}.dump(2) + "\n";

    const std::filesystem::path file(m_file);
    std::error_code ec;
    // A failure to create the folder is left in ec; it shows up as the open failure below.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    // The temporary file is unique to this process, so that two programs saving the same
    // queue never write into one temporary file.
    const std::string temp = m_file + ".tmp" + std::to_string(getpid());
    // The message ends with strerror(errno), which is why each caller saves errno before cleanup
    // calls that may change it and restores it before calling this.
    auto fail = [&](const std::string& what) {
        m_saveError = "cannot save the queue in " + m_file + ": " + what + ": " + std::strerror(errno);
        if (error)
            *error = m_saveError;
        return false;
    };
    // O_TRUNC clears a temporary file left by an earlier process with the same id.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("cannot create " + temp);
    size_t done = 0;
    // Loops over partial writes; an interrupted write is retried, and a return of 0 is treated as
    // a failure so the loop cannot spin.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = errno;
            close(fd);
            unlink(temp.c_str());
            errno = err;
            return fail("cannot write " + temp);
        }
        done += static_cast<size_t>(n);
    }
    // On the disk before it replaces the old queue: a crash leaves one or the other, whole.
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        errno = err;
        return fail("cannot write " + temp);
    }
    // The temporary file sits in the same folder, so rename replaces the queue in one step.
    if (rename(temp.c_str(), m_file.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        errno = err;
        return fail("cannot rename " + temp);
    }
    // Syncing the folder puts the rename itself on the disk; a failure here is ignored, as the
    // file is already in place.
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void ConversionQueue::SaveQuietly()
{
    // The outcome is only kept in m_saveError; callers carry on either way.
    Save(nullptr);
}

// The pointer stays valid only until m_jobs is next changed by adding, removing or moving a job.
ConversionJob* ConversionQueue::Find(int id)
{
    const int i = IndexOf(id);
    return i < 0 ? nullptr : &m_jobs[static_cast<size_t>(i)];
}

const ConversionJob* ConversionQueue::Find(int id) const
{
    const int i = IndexOf(id);
    return i < 0 ? nullptr : &m_jobs[static_cast<size_t>(i)];
}

// Position in list order, or -1 when no job has the id.
int ConversionQueue::IndexOf(int id) const
{
    for (size_t i = 0; i < m_jobs.size(); ++i)
        if (m_jobs[i].id == id)
            return static_cast<int>(i);
    return -1;
}

int ConversionQueue::Add(ConversionJob job)
{
    // Any id in the passed job is replaced by the next free one.
    job.id = m_nextId++;
    if (job.partial.empty())
        job.partial = PartialOutputPath(job.output);
    if (job.added.empty())
        job.added = TodayText();
    m_jobs.push_back(std::move(job));
    SaveQuietly();
    return m_jobs.back().id;
}

bool ConversionQueue::Remove(int id)
{
    const int i = IndexOf(id);
    // A job being converted cannot be removed.
    if (i < 0 || m_jobs[static_cast<size_t>(i)].state == JobState::Converting)
        return false;
    m_jobs.erase(m_jobs.begin() + i);
    SaveQuietly();
    return true;
}

// Moves a job by delta places; [A, B, C] with Move(C, -2) gives i = 2, to = 0 and [C, A, B]. A
// target outside the list is refused, not clamped.
bool ConversionQueue::Move(int id, int delta)
{
    const int i = IndexOf(id);
    const int to = i + delta;
    if (i < 0 || delta == 0 || to < 0 || to >= static_cast<int>(m_jobs.size()))
        return false;
    ConversionJob job = std::move(m_jobs[static_cast<size_t>(i)]);
    m_jobs.erase(m_jobs.begin() + i);
    m_jobs.insert(m_jobs.begin() + to, std::move(job));
    SaveQuietly();
    return true;
}

bool ConversionQueue::Retry(int id)
{
    ConversionJob* job = Find(id);
    // Only failed or cancelled jobs can go back to waiting.
    if (!job || (job->state != JobState::Failed && job->state != JobState::Cancelled))
        return false;
    // Through SetState, which also clears the message, progress and written results.
    SetState(id, JobState::Waiting);
    return true;
}

void ConversionQueue::SetState(int id, JobState state, const std::string& message)
{
    ConversionJob* job = Find(id);
    if (!job)
        return;
    job->state = state;
    job->message = message;
    // Waiting and Converting start the progress again from 0.
    if (state == JobState::Waiting || state == JobState::Converting)
        job->fraction = 0;
    // A job set waiting drops the results of any earlier run.
    if (state == JobState::Waiting) {
        job->written.clear();
        job->writtenSeconds = job->lostSeconds = 0;
    }
    SaveQuietly();
}

void ConversionQueue::SetFraction(int id, double fraction)
{
    ConversionJob* job = Find(id);
    if (!job)
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Saves only when the whole percent changes: 0.421 to 0.428 stays at 42 and is not saved,
    // 0.428 to 0.431 is, so the file is written at most about a hundred times per job.
    const bool newPercent = std::floor(fraction * 100) != std::floor(job->fraction * 100);
    job->fraction = fraction;
    if (newPercent)
        SaveQuietly();
}

void ConversionQueue::SetDone(int id, const std::string& written, double writtenSeconds, double lostSeconds,
                              const std::string& lossText)
{
    ConversionJob* job = Find(id);
    if (!job)
        return;
    // Any lost time makes it DoneWithLosses with lossText as its message; without losses the text
    // is dropped.
    job->state = lostSeconds > 0 ? JobState::DoneWithLosses : JobState::Done;
    job->message = lostSeconds > 0 ? lossText : std::string();
    job->fraction = 1;
    job->written = written;
    job->writtenSeconds = writtenSeconds;
    job->lostSeconds = lostSeconds;
    SaveQuietly();
}

std::vector<int> ConversionQueue::InterruptedJobs() const
{
    // Jobs still marked converting, e.g. after loading a file saved in the middle of a conversion.
    std::vector<int> ids;
    for (const ConversionJob& job : m_jobs)
        if (job.state == JobState::Converting)
            ids.push_back(job.id);
    return ids;
}

void ConversionQueue::ResumeInterrupted()
{
    bool changed = false;
    for (ConversionJob& job : m_jobs) {
        if (job.state == JobState::Converting) {
            // Unlike SetState to Waiting, this keeps the message and the written results; only the
            // state and progress are reset.
            job.state = JobState::Waiting;
            job.fraction = 0;
            changed = true;
        }
    }
    if (changed)
        SaveQuietly();
}

int ConversionQueue::NextWaiting() const
{
    // The first waiting job in list order; 0 means none, as ids start at 1.
    for (const ConversionJob& job : m_jobs)
        if (job.state == JobState::Waiting)
            return job.id;
    return 0;
}

std::set<std::string> ConversionQueue::ClaimedOutputs() const
{
    std::set<std::string> claimed;
    // Outputs of every job whose Finished() is false, each path once.
    for (const ConversionJob& job : m_jobs)
        if (!job.Finished())
            claimed.insert(job.output);
    return claimed;
}
