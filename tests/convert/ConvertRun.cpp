/*
 * Runs the zaderoza-cli convert command through the shell and reads its output back with ffprobe
 * and ffmpeg for tests. Every external command goes through Capture, which uses popen to collect
 * standard output, and Quote wraps each path or argument for the shell. ProbeMedia parses
 * ffprobe's compact lines into sections. DecodeGrey and DecodeMono turn raw ffmpeg output into
 * pictures and samples, which FindSyncMarks, Rms and ToneFrequency then measure. ScratchFolder
 * gives a test a temporary directory that its destructor deletes.
 */
#include "convert/ConvertRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Single quotes stop all shell expansion, and each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's turns into 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Runs a shell command and returns what it wrote to standard output; `status` gets the exit
// status (-1 when it did not exit normally).
std::string Capture(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[65536];
    size_t n;
    // Reads until fread returns 0, at end of output or on a read error.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // pclose waits for the shell to finish, and a command killed by a signal reports -1.
    const int raw = pclose(pipe);
    if (status)
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string DiscPath(const std::string& name)
{
    const char* env = std::getenv("ZDR_TEST_DISCS");
    // An empty ZDR_TEST_DISCS counts as unset and falls back to the compile-time ZDR_TEST_DISCS
    // path.
    return std::string(env && *env ? env : ZDR_TEST_DISCS) + "/" + name;
}

std::string CliProgram()
{
    return std::string(ZDR_BIN_DIR) + "/zaderoza-cli";
}

std::string FormatXmlPath()
{
    return std::string(ZDR_BIN_DIR) + "/Format.xml";
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zdr-convert-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer; if it fails, m_path stays empty and
    // the destructor deletes nothing.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchFolder::Files() const
{
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder give an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(m_path, ec))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

CliRun Convert(const std::string& disc, const std::vector<std::string>& args, const std::string& outDir,
               const std::string& env)
{
    // The pid keeps test processes apart and the counter keeps calls within one process apart, so
    // each run gets its own stderr file.
    static int counter = 0;
    const std::string errFile = testing::TempDir() + "zdr-convert-err-" + std::to_string(getpid()) + "-" +
                                std::to_string(++counter) + ".txt";
    // Assignments placed before the program apply to that one command only.
    std::string command = env + " " + Quote(std::string(ZDR_BIN_DIR) + "/zaderoza-cli") + " convert " + Quote(disc);
    for (const std::string& a : args)
        command += " " + Quote(a);
    // Standard error goes to a file because popen reads only standard output, which keeps out and
    // err separate.
    command += " --out " + Quote(outDir) + " --quiet 2>" + Quote(errFile);
    CliRun run;
    run.out = Capture(command, &run.status);
    run.err = ReadFile(errFile);
    std::remove(errFile.c_str());
    return run;
}

std::string OnlyFile(const ScratchFolder& folder)
{
    const std::vector<std::string> files = folder.Files();
    EXPECT_EQ(files.size(), 1u) << "files in " << folder.Path();
    return files.size() == 1 ? files[0] : std::string();
}

std::string ProbeSection::Get(const std::string& key) const
{
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
}

double ProbeSection::Number(const std::string& key, double otherwise) const
{
    const std::string text = Get(key);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Returns otherwise for a missing key or text with no leading number, so "N/A" gives otherwise
    // while "12.5x" gives 12.5.
    return text.empty() || end == text.c_str() ? otherwise : v;
}

const ProbeSection* ProbedMedia::Stream(const std::string& type) const
{
    for (const ProbeSection& s : streams)
        if (s.Get("codec_type") == type)
            return &s;
    return nullptr;
}

ProbedMedia ProbeMedia(const std::string& file)
{
    ProbedMedia media;
    int status = -1;
    // -show_frames decodes every frame, and compact=p=1 puts the section name first, as in
    // frame|media_type=video|best_effort_timestamp_time=0.033367|nb_samples=N/A.
    const std::string text = Capture(
        "ffprobe -v error -show_entries "
        "format=format_name:stream=index,codec_type,codec_name,width,height,sample_aspect_ratio,"
        "display_aspect_ratio,avg_frame_rate,sample_rate,channels:"
        "frame=media_type,best_effort_timestamp_time,nb_samples -show_frames -of compact=p=1 " +
            Quote(file) + " 2>/dev/null",
        &status);
    std::istringstream lines(text);
    std::string line;
    bool firstAudio = true;
    while (std::getline(lines, line)) {
        ProbeSection section;
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, section.kind, '|');
        while (std::getline(fields, field, '|'))
            if (auto eq = field.find('='); eq != std::string::npos)
                section.keys[field.substr(0, eq)] = field.substr(eq + 1);
        if (section.kind == "format") {
            media.formatName = section.Get("format_name");
        } else if (section.kind == "stream") {
            media.streams.push_back(section);
        } else if (section.kind == "frame") {
            // A frame without a time stamp gives NaN, and that NaN is still added to videoTimes.
            const double t = section.Number("best_effort_timestamp_time", NAN);
            if (section.Get("media_type") == "video") {
                media.videoTimes.push_back(t);
            } else if (section.Get("media_type") == "audio") {
                // The first audio frame clears firstAudio even when its time is NaN, in which case
                // audioStart stays 0.
                if (firstAudio && !std::isnan(t))
                    media.audioStart = t;
                firstAudio = false;
                const int samples = static_cast<int>(section.Number("nb_samples", 0));
                media.audioSamples += samples;
                media.audioLongestFrame = std::max(media.audioLongestFrame, samples);
            }
        }
    }
    // A file counts as readable only if ffprobe exited with 0 and printed a format line.
    media.readable = status == 0 && !media.formatName.empty();
    return media;
}

double GreyPictures::Mean(size_t picture) const
{
    const auto& p = pictures.at(picture);
    double sum = 0;
    for (uint8_t v : p)
        sum += v;
    // Returns 0 for an empty picture; at() throws for an index past the end.
    return p.empty() ? 0 : sum / p.size();
}

double GreyPictures::RowMean(size_t picture, int row) const
{
    const auto& p = pictures.at(picture);
    double sum = 0;
    // Pictures are stored row by row, with pixel (x, y) at y * width + x.
    for (int x = 0; x < width; ++x)
        sum += p[size_t(row) * width + x];
    return sum / width;
}

double GreyPictures::ColumnMean(size_t picture, int column) const
{
    const auto& p = pictures.at(picture);
    double sum = 0;
    for (int y = 0; y < height; ++y)
        sum += p[size_t(y) * width + column];
    return sum / height;
}

GreyPictures DecodeGrey(const std::string& input, int width, int height, const std::string& filter, int maxPictures)
{
    GreyPictures grey;
    grey.width = width;
    grey.height = height;
    // The caller's filter runs before the scale, for example crop=8:8:0:0,scale=16:12:flags=area;
    // area scaling averages the pixels it merges.
    std::string chain = filter.empty() ? "" : filter + ",";
    chain += "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=area";
    // Passthrough keeps every decoded picture without duplicating or dropping any, so the pictures
    // line up one to one with ProbeMedia's videoTimes.
    std::string command = "ffmpeg -v error -nostdin -i " + Quote(input) + " -map 0:v:0 -fps_mode passthrough";
    if (maxPictures > 0)
        command += " -frames:v " + std::to_string(maxPictures);
    command += " -vf " + Quote(chain) + " -f rawvideo -pix_fmt gray - 2>/dev/null";
    const std::string bytes = Capture(command);
    const size_t size = size_t(width) * height;
    // Cuts the output into pictures of width * height bytes and drops a trailing partial one, so
    // 400 bytes at 16x12 (192 bytes each) give 2 pictures.
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        grey.pictures.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
    return grey;
}

std::string CaptureCommand(const std::string& command, int* status)
{
    return Capture(command, status);
}

std::string ShellQuote(const std::string& text)
{
    return Quote(text);
}

std::vector<float> DecodeMono(const std::string& file, int rate, int stream)
{
    const std::string bytes = Capture("ffmpeg -v error -nostdin -i " + Quote(file) + " -map 0:a:" + std::to_string(stream) +
                                      " -ac 1 -ar " + std::to_string(rate) + " -f f32le - 2>/dev/null");
    // Bytes left over after the last whole float are dropped.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    return samples;
}

SyncMarks FindSyncMarks(const std::string& file, const ProbedMedia& media)
{
    SyncMarks marks;
    const GreyPictures grey = DecodeGrey(file, 16, 12);
    bool white = false;
    // Pictures are paired with videoTimes by index, and the loop stops at the shorter of the two
    // lists.
    for (size_t i = 0; i < grey.pictures.size() && i < media.videoTimes.size(); ++i) {
        const bool now = grey.Mean(i) > 128;
        // Only a dark-to-white change records a flash, so a run of white pictures counts once.
        if (now && !white)
            marks.flashes.push_back(media.videoTimes[i]);
        white = now;
    }
    constexpr int kRate = 48000;
    const std::vector<float> pcm = DecodeMono(file, kRate);
    // Starting at a full second of quiet lets sound at sample 0 count as an onset.
    size_t quiet = kRate;  // the file's start counts as quiet
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (std::fabs(pcm[i]) > 0.05f) {
            // 0.3 s at 48000 Hz is 14400 quiet samples, and any sample above 0.05 resets the
            // count.
            if (quiet >= size_t(kRate) * 3 / 10)
                marks.beeps.push_back(media.audioStart + double(i) / kRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return marks;
}

double Rms(const std::vector<float>& samples, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    // An empty range, or from at or past to, gives 0.
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

double ToneFrequency(const std::vector<float>& samples, int rate, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    // Rising zero crossings, with the first and last one bounding whole periods.
    long first = -1, last = -1, crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = long(i);
            last = long(i);
            ++crossings;
        }
    }
    // With fewer than two crossings there is no whole period to measure.
    if (crossings < 2)
        return 0;
    // For example, at 48000 Hz, crossings at 100, 148 and 196 give 2 periods over 96 samples, so 2
    // * 48000 / 96 = 1000 Hz.
    return double(crossings - 1) * rate / double(last - first);
}

InterlaceReport DetectInterlace(const std::string& file)
{
    InterlaceReport r;
    // idet prints its counts on standard error, so that stream is merged into the capture.
    const std::string out =
        Capture("ffmpeg -hide_banner -nostdin -i " + Quote(file) + " -map 0:v:0 -vf idet -f null - 2>&1");
    const size_t at = out.find("Multi frame detection:");
    if (at == std::string::npos) {
        // This failure does not stop the test, and the report comes back with every count at 0.
        ADD_FAILURE() << "idet said nothing about " << file << ": " << out.substr(0, 400);
        return r;
    }
    // Counts that sscanf cannot match stay 0.
    std::sscanf(out.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d Undetermined: %d",
                &r.topFirst, &r.bottomFirst, &r.progressive, &r.undetermined);
    return r;
}

int PicturesAfterDecimate(const std::string& file)
{
    const std::string out = Capture("ffmpeg -hide_banner -nostdin -i " + Quote(file) +
                                    " -map 0:v:0 -vf mpdecimate -f framemd5 - 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    int pictures = 0;
    while (std::getline(lines, line))
        pictures += !line.empty() && line[0] != '#';
    return pictures;
}

std::vector<std::string> PictureChecksums(const std::string& file)
{
    const std::string out =
        Capture("ffmpeg -hide_banner -nostdin -i " + Quote(file) + " -map 0:v:0 -f framemd5 - 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> sums;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t comma = line.rfind(',');
        // The checksum is the last comma-separated field; a line without a comma is kept as it is.
        sums.push_back(comma == std::string::npos ? line : line.substr(comma + 1));
    }
    return sums;
}
