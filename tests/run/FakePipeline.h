// A scripted conversion pipeline for the run's tests and the conversion window's: it records
// what it is asked, hands out the graph events the test queues (calling the notify callback as
// a graph's streaming thread would), and reports the positions the test sets. With the shut-down
// and folder-opening doubles beside it.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/ConversionRun.h"
#include "convert/EntryPipeline.h"
#include "titlegraph/StreamList.h"
#include "graph/Interfaces.h"

// Records what the run asks of it; events are queued by the test and handed out by NextEvent.
class FakePipeline : public IEntryPipeline {
public:
    bool OpenOutput(const std::string& fileName, const FormatProfile&, int, EncoderRational) override
    {
        log.push_back("open " + fileName);
        if (failOpen.count(fileName)) {
            encoderError = "Permission denied";
            return false;
        }
        return true;
    }
    bool CloseOutput() override
    {
        log.push_back("close");
        return !closeFails;
    }
    std::string EncoderError() const override { return encoderError; }
    void CutOutputShort() override { log.push_back("cut short"); }
    void SetFieldProcessing(const FieldProcessing& processing) override { fieldProcessing.push_back(processing); }
    bool Build(DvdHandle, int titleIndex, int, const ClipItem& entry, std::function<void()> n, bool burn) override
    {
        log.push_back("build " + std::to_string(titleIndex));
        burnSubtitles.push_back(burn);
        builtPictures.push_back(entry.picture);
        notify = std::move(n);
        events.clear();
        if (onBuild)
            onBuild(titleIndex);
        return !failBuild.count(titleIndex);
    }
    std::string BuildError() const override { return buildError; }
    bool AttachPreview(IVideoSurface* surface, const ZRect&) override
    {
        previewSurface = surface;
        return true;
    }
    void ShowPreview(bool on) override { previewShown.push_back(on); }
    bool ListStreams(StreamList* list) override
    {
        *list = streams;
        return true;
    }
    bool EnableStream(int index, bool) override
    {
        enabled.push_back(index);
        return true;
    }
    HRESULT Run() override
    {
        log.push_back("run");
        return failRun ? E_FAIL : S_OK;
    }
    HRESULT Pause() override
    {
        log.push_back("pause");
        return S_OK;
    }
    HRESULT Stop() override { return S_OK; }
    double Position() override { return position; }
    double Duration() override { return duration; }
    bool NextEvent(int32_t* code, intptr_t* p1, intptr_t* p2) override
    {
        if (events.empty())
            return false;
        *code = events.front();
        *p1 = E_FAIL;
        *p2 = 0;
        events.pop_front();
        return true;
    }
    std::string StreamingError() override { return streamingError; }
    std::vector<LostSpan> Losses() override { return losses; }
    void EndInputEarly() override { log.push_back("end input"); }
    void ReleaseAll() override {}
    void SetOutputTracks(const OutputTrackPlan* plan) override
    {
        if (plan)
            plans.push_back(*plan);
    }
    TextReading TextProgress() override { return textReading; }
    std::vector<std::string> TakeTextWarnings() override { return std::exchange(textWarnings, {}); }

    // The streaming side: queue an event and call the notify callback as a graph would. A
    // completion means that the output reached the end of the window.
    void Raise(int32_t code)
    {
        if (code == EC_COMPLETE && !endsEarly)
            position = std::max(position, duration);
        events.push_back(code);
        if (notify)
            notify();
    }
    std::vector<std::string> Builds() const
    {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line.rfind("build", 0) == 0 || line.rfind("open", 0) == 0 || line == "close")
                out.push_back(line);
        return out;
    }

    std::vector<std::string> log;
    std::set<int> failBuild;
    std::string buildError;  // what a failed build says
    std::set<std::string> failOpen;
    bool closeFails = false;
    bool failRun = false;
    std::string encoderError;
    std::deque<int32_t> events;
    std::function<void()> notify;
    double position = 0, duration = 1;
    bool endsEarly = false;          // a completion leaves the position where it is
    std::string streamingError;
    std::vector<LostSpan> losses;    // of the entry built last
    StreamList streams{};
    std::vector<int> enabled;
    std::vector<PictureSettings> builtPictures;
    std::vector<FieldProcessing> fieldProcessing;  // what each entry was given before its build
    IVideoSurface* previewSurface = nullptr;
    // Called inside Build (after the notify callback is kept): a message box of a failed build.
    std::function<void(int titleIndex)> onBuild;
    std::vector<bool> previewShown;
    std::vector<bool> burnSubtitles;        // what each Build was told
    std::vector<OutputTrackPlan> plans;     // the tracks of each file opened
    TextReading textReading;                // what TextProgress reports
    std::vector<std::string> textWarnings;  // handed out by the next TakeTextWarnings
};

class RecordingShutdown : public ISystemShutdown {
public:
    bool Shutdown() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

class RecordingShell : public IShellOpen {
public:
    bool OpenFolder(const std::string& path) override
    {
        opened.push_back(path);
        return true;
    }
    std::vector<std::string> opened;
};
