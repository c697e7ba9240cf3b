// ConversionPipeline: the branches of the tracks a file keeps beside the plain streams
// (several audio tracks, soft subtitles), forced-only burn-in and chapter marks.
//
//   Splitter "Audio 2" -> AudioDecoder 2 -> AudioConver 2 -> Tracks "Track n"   (encoded)
//   Splitter "Audio 3" -> Tracks "Track n"                                        (unchanged)
//   Splitter "Audio 4" (LPCM) -> AudioDecoder 4 -> AudioConver 4 -> Tracks       (as PCM)
//   Splitter "Subtitle 2" -> Tracks "Track n"                                     (soft)
//   Splitter "Video" -> Tracks "Track 1"                              (a stream-copy profile)
//   Splitter "Subtitle" -> ForcedSubpictures -> VideoDecoder input 1              (forced only)
//   Splitter "Subtitle 3" -> Text n (CSubtitleTextSink) ~> reader threads         (as text)
//   Splitter video -> Captions n (CCaptionTextSink) -> VideoDecoder input 0        (captions)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

#include "convert/ConversionPipeline.h"
#include "demux/MpegSplitterFilter.h"
#include "dvd/DVDReader.h"
#include "encode/ConvFilter.h"
#include "encode/TrackSink.h"
#include "filters/AudioConveFilter.h"
#include "filters/CaptionTextSink.h"
#include "filters/SubtitleTextReader.h"
#include "filters/SubtitleTextSink.h"
#include "filters/ForcedSubpictureFilter.h"
#include "filters/MpegAudioDecoder.h"
#include "graph/FilterGraph.h"

namespace {

// Formats a stream id for messages as "0x" and at least four lowercase hex digits: 0x1c0 gives
// "0x01c0", and larger ids widen past four digits, which the 16-byte buffer holds.
std::string HexId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", id);
    return text;
}

}  // namespace

// Keeps its own copy of the plan, so the caller's plan need not outlive the call; a null plan
// clears it, and PrepareTracks then adds no tracks and gives the encoder no extra streams.
void ConversionPipeline::SetOutputTracks(const OutputTrackPlan* plan)
{
    m_trackPlan = plan ? std::make_unique<OutputTrackPlan>(*plan) : nullptr;
}

// Rebuilds the track list from the stored plan, before ConnectTracks: a copied video first, then
// the audio tracks off the main path, then soft subtitles, then text subtitles. For each track the
// sink will take, m_trackStreams gets one splitter stream id, in the same order, and ConnectTracks
// uses that order as the sink's pin index.
void ConversionPipeline::PrepareTracks()
{
    m_outputTracks.Clear();
    m_trackStreams.clear();
    m_captionSinks.clear();  // they point into the text subtitles of the file before
    m_textSubtitles.clear();
    m_textErrors.clear();
    // The final counts that TextProgress reports once WriteTextSubtitles has run start over here.
    m_textClosed = {};
    if (!m_trackPlan) {
        m_encoder.SetExtraStreams(nullptr);
        return;
    }
    const OutputTrackPlan& plan = *m_trackPlan;
    if (plan.copyVideo) {
        OutputTracks::VideoTrack v;
        v.width = plan.pictureWidth;
        v.height = plan.pictureHeight;
        // The rate is in thousandths of a frame per second: a whole rate becomes n/1, any other is
        // rounded as a rate over 1001; for example 29970 gives lround(29970 * 1.001 / 1000) = 30,
        // so 30000/1001.
        v.frameRate = plan.videoFrameRate % 1000 == 0 ? EncoderRational{plan.videoFrameRate / 1000, 1}
                                                      : EncoderRational{int(std::lround(plan.videoFrameRate * 1.001 / 1000.0)) * 1000, 1001};
        v.sampleAspect = {plan.videoSampleNum, plan.videoSampleDen};
        m_outputTracks.AddVideo(v);
        // ConnectTracks does not look this id up: for a video track it takes the splitter's output
        // pin 0.
        m_trackStreams.push_back(0);  // the splitter's video output
    }
    for (size_t i = 0; i < plan.audio.size(); ++i) {
        const PlannedAudioTrack& t = plan.audio[i];
        // A track on the main path goes through the main encoder: it only lends its language and
        // title and takes no pin of the track sink.
        if (t.mainPath) {
            m_outputTracks.SetMainAudio(t.language, t.title);
            continue;
        }
        OutputTracks::AudioTrack a;
        a.language = t.language;
        a.title = t.title;
        // Only plan index 0 is marked default, so when the first planned track is on the main path
        // no extra track is default.
        a.isDefault = i == 0;
        // A copy with a coding is written unchanged; a copy without one is written with the
        // encoder named by pcmCoding; anything else is encoded with the profile's codec, rate,
        // channels and bit rate.
        if (t.copy && !t.copyCoding.empty()) {
            a.copyCoding = t.copyCoding;
            a.channels = t.channels;
        } else if (t.copy) {
            a.encoderName = t.pcmCoding;
            a.channels = t.channels;
        } else {
            a.encoderName = FieldText(plan.audioProfile.AudioCodecName);
            a.sampleRate = plan.audioProfile.SampleRate;
            a.channels = plan.audioProfile.Channel;
            a.bitRate = plan.audioProfile.AudioBitRate;
        }
        m_outputTracks.AddAudio(a);
        m_trackStreams.push_back(t.streamId);
    }
    for (const PlannedSubtitleTrack& t : plan.subtitles) {
        OutputTracks::SubtitleTrack s;
        s.width = plan.pictureWidth;
        s.height = plan.pictureHeight;
        s.paletteValid = plan.paletteValid;
        // All 16 palette entries are copied whether or not the palette is valid; paletteValid
        // travels with them.
        std::copy(plan.palette, plan.palette + 16, s.palette);
        s.language = t.language;
        s.title = t.title;
        m_outputTracks.AddSubtitle(s);
        m_trackStreams.push_back(t.streamId);
    }
    // Subtitles as text: tracks after every other (the track sink's pins stop before them).
    for (const PlannedSubtitleTrack& t : plan.textSubtitles) {
        auto text = std::make_unique<TextSubtitle>();
        text->planned = t;
        // With textFiles set, no text track goes into the file; WriteTextSubtitles writes cues
        // into a track only when outputTrack is 0 or more, and otherwise writes a SubRip file.
        if (!plan.textFiles)
            text->outputTrack = m_outputTracks.AddText(OutputTracks::TextTrack{t.language, t.title});
        // Caption channels get no reader: a CCaptionTextSink made in ConnectTracks gathers their
        // cues. Any other stream gets a reader started now; if it cannot start, the error waits
        // for the notes of ConnectTracks, and with the reader dropped the stream is never
        // connected.
        if (int32_t(t.streamId) != kClosedCaptionsCC1 && int32_t(t.streamId) != kClosedCaptionsCC3) {
            SubtitleTextReader::Options options;
            options.language = t.alpha2;
            options.paletteValid = plan.paletteValid;
            std::copy(plan.palette, plan.palette + 16, options.palette);
            text->reader = std::make_unique<SubtitleTextReader>(options);
            std::string error;
            if (!text->reader->Start(&error)) {
                m_textErrors.push_back(t.title + ": " + error);
                text->reader.reset();
            }
        }
        m_textSubtitles.push_back(std::move(text));
    }
    m_outputTracks.SetChapters(plan.chapters);
    // The encoder keeps a pointer to this member's track list.
    m_encoder.SetExtraStreams(&m_outputTracks);
}

// Appends the cues each caption sink holds to the captions of the text subtitle at the index kept
// with the sink, so the cues of several entries add up, then drops the sinks; it must run before
// the filters are released or the text is written.
void ConversionPipeline::CollectCaptions()
{
    for (auto& [index, sink] : m_captionSinks) {
        std::vector<TextCue> cues = sink->Cues();
        auto& kept = m_textSubtitles[index]->captions;
        kept.insert(kept.end(), std::make_move_iterator(cues.begin()), std::make_move_iterator(cues.end()));
    }
    m_captionSinks.clear();
}

// While text subtitles exist, sums what the running readers have read and found; caption tracks
// have no reader and add nothing. After WriteTextSubtitles clears them, the counts it saved are
// returned instead.
ConversionPipeline::TextReading ConversionPipeline::TextProgress()
{
    if (m_textSubtitles.empty())
        return m_textClosed;
    TextReading counts;
    for (const auto& t : m_textSubtitles) {
        if (t->reader) {
            counts.reading = true;
            counts.unitsRead += t->reader->UnitsRead();
            counts.unitsFound += t->reader->UnitsAdded();
        }
    }
    return counts;
}

// Returns the warnings gathered while writing, emptying them, plus what each reader has warned
// since; a reader not yet marked warned is left alone, so its first warnings still reach the notes
// of ConnectTracks.
std::vector<std::string> ConversionPipeline::TakeTextWarnings()
{
    std::vector<std::string> warnings = std::exchange(m_textWarnings, {});
    for (const auto& t : m_textSubtitles) {
        // The start warnings go with the notes of ConnectTracks.
        if (!t->reader || !t->warned)
            continue;
        for (std::string& w : t->reader->TakeWarnings())
            warnings.push_back(t->planned.title + ": " + std::move(w));
    }
    return warnings;
}

void ConversionPipeline::WriteTextSubtitles()
{
    // Captions are collected first, so a caption track has every cue before it is written.
    CollectCaptions();
    TextReading closed;
    for (size_t k = 0; k < m_textSubtitles.size(); ++k) {
        TextSubtitle& t = *m_textSubtitles[k];
        std::vector<TextCue> cues;
        if (t.reader) {
            // Cues and counts are read only after Finish; the counts go into m_textClosed for
            // TextProgress.
            t.reader->Finish();
            cues = t.reader->Cues();
            closed.reading = true;
            closed.unitsRead += t.reader->UnitsRead();
            closed.unitsFound += t.reader->UnitsAdded();
            for (std::string& w : t.reader->TakeWarnings())
                m_textWarnings.push_back(t.planned.title + ": " + std::move(w));
        } else {
            cues = std::move(t.captions);
        }
        // A cue with empty text is not written; continue skips the SubRip file for a track already
        // in the file.
        if (t.outputTrack >= 0) {
            for (const TextCue& cue : cues)
                if (!cue.text.empty())
                    m_outputTracks.WriteText(t.outputTrack, cue.start, cue.stop, cue.text);
            continue;
        }
        if (!m_trackPlan)
            continue;
        const std::string name = SubRipFileName(m_outputFile, *m_trackPlan, k);
        // trunc empties a file left by an earlier run, so a shorter list of cues leaves no old
        // tail.
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        const std::string srt = FormatSrt(cues);
        out.write(srt.data(), std::streamsize(srt.size()));
        out.close();
        // The stream's state after close covers a failed open, write or close alike.
        if (!out)
            m_textWarnings.push_back("cannot write " + name);  // the file is closed: told now
    }
    // Once the list is empty, TextProgress returns the saved counts.
    m_textSubtitles.clear();
    m_textClosed = closed;
}

void ConversionPipeline::ReleaseTracks()
{
    // Captions are collected before the filters go, because the caption sinks hold cues not yet
    // moved; the count needed goes back to 1, the main sink alone.
    CollectCaptions();
    m_trackSink.Reset();
    m_trackFilters.clear();
    m_completionsNeeded = 1;
    m_completions = 0;
}

// End of what the file holds so far in 100 ns units, where the next entry starts: 250 frames in
// time base 1/25 give 250 * 10,000,000 / 25 = 100,000,000 (10 s); without video, 480,000 samples
// at 48000 Hz give the same. With neither, it is the latest track end.
int64_t ConversionPipeline::OutputEnd()
{
    int64_t end = 0;
    if (m_encoder.HasVideoStream()) {
        const EncoderRational tb = m_encoder.VideoTimeBase();
        // A zero or negative denominator leaves the end at 0 and avoids a division by zero.
        if (tb.den > 0)
            end = m_encoder.VideoFramesWritten() * tb.num * 10000000 / tb.den;
    } else if (m_encoder.HasAudioStream() && m_profile.SampleRate > 0) {
        end = m_encoder.AudioSamplesWritten() * 10000000 / m_profile.SampleRate;
    } else {
        for (int i = 0; i < m_outputTracks.TrackCount(); ++i)
            end = std::max(end, m_outputTracks.TrackEnd(i));
    }
    return end;
}

bool ConversionPipeline::ConnectTracks(std::string* why, std::vector<std::string>* notes)
{
    if (!m_trackPlan || !m_graph || !m_splitter)
        return true;
    const OutputTrackPlan& plan = *m_trackPlan;
    CFilterGraph* g = m_graph.Get();
    auto note = [&](const std::string& text) {
        if (notes)
            notes->push_back(text);
    };
    const int64_t origin = OutputEnd();
    // Milliseconds times 10,000 give 100 ns units: a 5000 ms trim start is 50,000,000.
    const int64_t trimStart = m_entry.trimStartMs * 10000;
    const int64_t trimStop = (m_entry.trimStartMs + m_entry.trimLengthMs) * 10000;

    // Chapter marks: every entry starts one; each chapter of the title that starts inside the
    // trim window adds its own, moved by the trim start.
    if (plan.chapters) {
        m_outputTracks.AddChapter(origin);
        std::vector<TitleCellTime> cells;
        if (m_source && m_source->GetCells(&cells) == S_OK) {
            int32_t chapter = -1;
            for (const TitleCellTime& cell : cells) {
                // Neighbouring cells of one chapter are passed over, so each chapter gets a mark
                // at its first cell. A chapter at exactly the trim start adds none, because the
                // entry's own mark covers it; with a 5 s trim start, a chapter at 65 s and origin
                // 600 s, the mark falls at 660 s.
                if (cell.chapter == chapter)
                    continue;
                chapter = cell.chapter;
                if (cell.start > trimStart && cell.start < trimStop)
                    m_outputTracks.AddChapter(origin + (cell.start - trimStart));
            }
        }
    }

    // Forced only: the burnt-in stream passes a filter that keeps its forced subpictures.
    if (plan.forcedOnly && m_videoDecoder) {
        // Splitter output 2 to decoder input 1 is the burnt-in subpicture path; if either pin is
        // missing, the path is left as it is.
        ComPtr<IPin> splitterSub = GetPin(m_splitter.Get(), PinDirection::Output, 2);
        ComPtr<IPin> decoderSub = GetPin(m_videoDecoder.Get(), PinDirection::Input, 1);
        if (splitterSub && decoderSub) {
            auto forced = MakeCom<CForcedSubpictureFilter>();
            g->AddFilter(forced.Get(), "ForcedSubpictures");
            m_trackFilters.push_back(ComPtr<IBaseFilter>(forced.Get()));
            ComPtr<IPin> in = GetPin(forced.Get(), PinDirection::Input, 0);
            ComPtr<IPin> out = GetPin(forced.Get(), PinDirection::Output, 0);
            // Both ends are cut before the filter goes between them; on failure they stay cut.
            g->Disconnect(splitterSub.Get());
            g->Disconnect(decoderSub.Get());
            if (Failed(Reconnect(splitterSub.Get(), in.Get())) || Failed(Reconnect(out.Get(), decoderSub.Get()))) {
                // Better no subpictures than all of them.
                g->Disconnect(splitterSub.Get());
                g->Disconnect(decoderSub.Get());
                note("the forced subpictures cannot be picked out; none is burnt in");
            }
        }
    }

    // Subtitles as text: subpicture streams into text sinks that feed the file's readers;
    // captions read from the video on its way to the decoder (or, without pictures, from the
    // video alone).
    int textSinks = 0;
    for (size_t k = 0; k < m_textSubtitles.size(); ++k) {
        TextSubtitle& t = *m_textSubtitles[k];
        const int32_t id = int32_t(t.planned.streamId);
        // A reader's first warnings go to the notes once; after that TakeTextWarnings passes them
        // on.
        if (!t.warned && t.reader) {
            t.warned = true;
            for (const std::string& w : t.reader->TakeWarnings())
                note(t.planned.title + ": " + w);
        }
        if (id == kClosedCaptionsCC1 || id == kClosedCaptionsCC3) {
            ComPtr<IPin> video = GetPin(m_splitter.Get(), PinDirection::Output, 0);
            std::vector<CMediaType> offered;
            // Captions come from splitter output 0, and only when its first offered type is video.
            if (!video || Failed(video->EnumMediaTypes(&offered)) || offered.empty() ||
                offered.front().majortype != MEDIATYPE_Video) {
                note("the title has no video to carry captions; " + t.planned.title + " stays empty");
                continue;
            }
            ComPtr<IPin> downstream;
            // If the video already feeds a pin, the sink goes in between and passes the video on;
            // if not, the sink ends the stream and counts as a text sink for completion.
            video->ConnectedTo(&downstream);
            auto sink = MakeCom<CCaptionTextSink>(id == kClosedCaptionsCC1 ? CaptionChannel::CC1 : CaptionChannel::CC3,
                                                  downstream != nullptr);
            sink->SetWindow(origin, trimStart, trimStop);
            g->AddFilter(sink.Get(), "Captions " + std::to_string(k + 1));
            m_trackFilters.push_back(ComPtr<IBaseFilter>(sink.Get()));
            const bool connected = downstream ? Succeeded(Reconnect(video.Get(), sink->GetPin(0))) &&
                                                    Succeeded(Reconnect(sink->GetPin(1), downstream.Get()))
                                              : Succeeded(Reconnect(video.Get(), sink->GetPin(0)));
            if (!connected) {
                *why = "cannot read the captions of the video";
                return false;
            }
            if (!downstream)
                ++textSinks;
            // The index lets CollectCaptions move this sink's cues into the right subtitle.
            m_captionSinks.emplace_back(k, sink);
            continue;
        }
        if (!t.reader)
            continue;
        ComPtr<IPin> out;
        // A stream missing from the title is only noted; a connection that fails is fatal.
        if (Failed(m_splitter->AddStreamOutput(StreamKey(uint32_t(id)), &out)) || !out) {
            note("the title has no stream " + HexId(uint32_t(id)) + "; its text stays empty here");
            continue;
        }
        auto sink = MakeCom<CSubtitleTextSink>(t.reader.get());
        sink->SetWindow(origin, trimStart, trimStop);
        g->AddFilter(sink.Get(), "Text " + std::to_string(k + 1));
        m_trackFilters.push_back(ComPtr<IBaseFilter>(sink.Get()));
        if (Failed(Reconnect(out.Get(), sink->GetPin(0)))) {
            *why = "cannot connect the subtitle " + HexId(uint32_t(id));
            return false;
        }
        ++textSinks;
    }
    // Errors from starting readers in PrepareTracks are noted here once, then dropped.
    for (const std::string& e : m_textErrors)
        note(e);
    m_textErrors.clear();

    // Only the tracks the track sink takes (text tracks are written at the end).
    const int count = int(m_trackStreams.size());
    if (count == 0) {
        // Without track-sink tracks, the main sink is counted as one completion whether or not it
        // receives, plus each text sink.
        m_completionsNeeded = 1 + textSinks;
        m_completions = 0;
        return true;
    }
    // A fresh track sink for each entry; its input i belongs to m_trackStreams[i].
    m_trackSink = MakeCom<CTrackSink>(&m_outputTracks);
    m_trackSink->SetWindow(origin, trimStart, trimStop);
    g->AddFilter(m_trackSink.Get(), "Tracks");
    bool anyConnected = false;
    for (int i = 0; i < count; ++i) {
        const uint32_t id = m_trackStreams[size_t(i)];
        ComPtr<IPin> sinkIn = GetPin(m_trackSink.Get(), PinDirection::Input, i);
        ComPtr<IPin> out;
        if (m_outputTracks.IsVideo(i)) {
            out = GetPin(m_splitter.Get(), PinDirection::Output, 0);
            if (!out || !sinkIn || Failed(Reconnect(out.Get(), sinkIn.Get()))) {
                *why = "cannot connect the title's video";
                return false;
            }
            anyConnected = true;
            continue;
        }
        if (Failed(m_splitter->AddStreamOutput(StreamKey(id), &out)) || !out || !sinkIn) {
            note("the title has no stream " + HexId(id) + "; its track stays empty here");
            continue;
        }
        // Filter names count from 2: track 0 gives "AudioDecoder 2".
        const std::string number = std::to_string(i + 2);
        int rate = 0, channels = 0;
        // When PcmFormat gives a rate and channels, the stream passes a decoder and a converter
        // into the sink; otherwise the splitter output goes straight in.
        if (m_outputTracks.PcmFormat(i, &rate, &channels)) {
            ComPtr<IBaseFilter> decoder;
            if (Failed(m_registry.CreateInstance(CLSID_MpegAudioDecoder, &decoder)) || !decoder) {
                *why = "CLSID_MpaDecoder error";
                return false;
            }
            auto converter = MakeCom<CMyAudioConveFilter>();
            g->AddFilter(decoder.Get(), "AudioDecoder " + number);
            g->AddFilter(converter.Get(), "AudioConver " + number);
            m_trackFilters.push_back(decoder);
            m_trackFilters.push_back(ComPtr<IBaseFilter>(converter.Get()));
            // The profile's channels and rate (for PCM kept from LPCM: the track's own), with
            // the entry's volume only where the sound is encoded anyway.
            converter->SetOutputFormat(channels, rate);
            const bool unchanged = std::any_of(plan.audio.begin(), plan.audio.end(), [&](const PlannedAudioTrack& t) {
                return t.streamId == id && t.copy;
            });
            // A planned copy of this stream gets 256, any other the entry's volume.
            converter->SetVolume(unchanged ? 256 : m_entry.picture.volume);
            ComPtr<IPin> decIn = GetPin(decoder.Get(), PinDirection::Input, 0);
            ComPtr<IPin> decOut = GetPin(decoder.Get(), PinDirection::Output, 0);
            ComPtr<IPin> convIn = GetPin(converter.Get(), PinDirection::Input, 0);
            ComPtr<IPin> convOut = GetPin(converter.Get(), PinDirection::Output, 0);
            if (!decIn || !decOut || !convIn || !convOut || Failed(Reconnect(out.Get(), decIn.Get())) ||
                Failed(Reconnect(decOut.Get(), convIn.Get())) || Failed(Reconnect(convOut.Get(), sinkIn.Get()))) {
                *why = "cannot connect the audio track " + HexId(id);
                return false;
            }
        } else if (Failed(Reconnect(out.Get(), sinkIn.Get()))) {
            *why = "cannot connect the track " + HexId(id);
            return false;
        }
        anyConnected = true;
    }

    // The entry is complete once every sink that receives has ended.
    bool mainReceives = false;
    // The main sink receives if either of its first two pins is connected.
    for (int i = 0; i < 2; ++i)
        if (CBasePin* pin = m_sink ? m_sink->GetPin(i) : nullptr)
            mainReceives = mainReceives || pin->IsConnected();
    // For example, a connected main sink, one track connected and two caption sinks ending the
    // video need 1 + 1 + 2 = 4 completions.
    m_completionsNeeded = (mainReceives ? 1 : 0) + (anyConnected ? 1 : 0) + textSinks;
    if (m_completionsNeeded == 0) {
        *why = "nothing of this title goes into the file";
        return false;
    }
    m_completions = 0;
    return true;
}
