// CaptionProbe: finds out, away from the window's thread, which closed captions the video of a
// disc's titles carries (ProbeTitleCaptions: the first MiBs of the title). Reading them takes
// a moment on an image and seconds on a drive, so a worker thread does it, through a disc
// handle of its own (a handle is read by one thread at a time, and the preview reads the
// window's); the answers come back as signals on the thread that owns this object.
//
// Threads: Ask, Forget and the destructor on the owner's thread (the user-interface thread);
// the worker reads the disc and only posts its answers. Every field below m_lock is guarded
// by it.
#pragma once

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CaptionProbe : public QObject {
    Q_OBJECT

public:
    // How much of a title's start is looked at.
    static constexpr int64_t kProbeBytes = 4 << 20;

    explicit CaptionProbe(QObject* parent = nullptr);
    // Stops the worker after the title it is reading (no answer is given for it).
    ~CaptionProbe() override;
    CaptionProbe(const CaptionProbe&) = delete;
    CaptionProbe& operator=(const CaptionProbe&) = delete;

    // Asks about title `title` (from 0) of the disc at `path`; `generation` comes back with the
    // answer. Questions already waiting for another generation are dropped.
    void Ask(const std::string& path, int generation, int title);
    // Drops every question still waiting and lets go of the disc (a disc closed or unloaded).
    void Forget();
    // Questions asked and not answered yet (tests wait for none).
    int Pending() const;

signals:
    // What title `title` carries; with nothing readable both are false.
    void Found(int generation, int title, bool cc1, bool cc3);

private:
    struct Question {
        std::string path;
        int generation = 0;
        int title = 0;
    };
    void Work();
    void Answer(int generation, int title, bool cc1, bool cc3);

    std::thread m_worker;  // started by the constructor, joined by the destructor
    mutable std::mutex m_lock;
    std::condition_variable m_wake;  // a question asked, or stopping
    // -- Guarded by m_lock.
    std::deque<Question> m_questions;
    int m_reading = 0;         // questions taken by the worker and not answered yet
    bool m_stopping = false;
    bool m_release = false;    // the worker closes its disc before the next question
};
