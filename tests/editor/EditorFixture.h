// What the editor's window tests share: the program's services for an editor (the decoders,
// a message recorder, a clock-only sound output whose samples can be measured), a disc
// session on an authored disc, an MP4 profile, and pointer events sent the way a window
// system sends them.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "editor/CCropDlg.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "titles/DiscSession.h"
#include "ui/MessageBoxes.h"
#include "ui/SkinFiles.h"

namespace editortest {

class RecordedMessages : public MessageBoxes {
public:
    void Show(QWidget*, const QString& text) override { texts << text; }
    QStringList texts;
};

inline std::string Disc(const char* name) { return std::string(ZDR_TEST_DISCS) + "/" + name + "/disc.iso"; }

inline FormatProfile Mp4Profile(int width = 640, int height = 480)
{
    FormatProfile profile{};
    AssignUtf16Field(profile.FormatExt, 8, u".mp4");
    profile.VideoEnabled = 1;
    profile.Width = width;
    profile.Height = height;
    profile.FrameRate = 29970;
    AssignCharField(profile.VideoCodecName, sizeof profile.VideoCodecName, "libx264");
    profile.AudioEnabled = 1;
    profile.SampleRate = 48000;
    profile.Channel = 2;
    return profile;
}

// The services and the session of one editor test.
class Bench {
public:
    explicit Bench(const char* disc = "sample") : m_skin({std::string(ZDR_BIN_DIR)})
    {
        RegisterDecoders(m_registry);
        m_audio = std::make_shared<CClockOnlyAudioOutput>();
        m_audio->SetTap([this](const uint8_t* pcm, size_t bytes, int64_t) {
            std::lock_guard lock(m_soundLock);
            const int16_t* s = reinterpret_cast<const int16_t*>(pcm);
            m_sound.insert(m_sound.end(), s, s + bytes / 2);
        });
        std::string error;
        m_loaded = m_session.LoadDisc(Disc(disc), ".mp4", &error);
    }
    bool Loaded() const { return m_loaded && !m_session.Entries().empty(); }
    CCropDlg::Services Services() { return {m_skin, m_messages, m_registry, m_audio}; }
    DiscSession& Session() { return m_session; }
    RecordedMessages& Messages() { return m_messages; }

    size_t SoundSize()
    {
        std::lock_guard lock(m_soundLock);
        return m_sound.size();
    }
    double RmsSince(size_t from)
    {
        std::lock_guard lock(m_soundLock);
        double sum = 0;
        size_t n = 0;
        for (size_t i = from; i < m_sound.size(); ++i, ++n)
            sum += double(m_sound[i]) * m_sound[i];
        return n ? std::sqrt(sum / double(n)) : 0;
    }
    // The frequency (Hz) of the steady tone played since sample `from`, from the rising zero
    // crossings of its first channel.
    double ToneSince(size_t from)
    {
        const int channels = std::max(1, m_audio->Channels()), rate = m_audio->SampleRate();
        std::lock_guard lock(m_soundLock);
        from -= from % size_t(channels);
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = from + size_t(channels); i < m_sound.size(); i += size_t(channels)) {
            if (m_sound[i - size_t(channels)] < 0 && m_sound[i] >= 0) {
                if (crossings++ == 0)
                    first = i;
                last = i;
            }
        }
        if (crossings < 2 || rate <= 0)
            return 0;
        return double(crossings - 1) * rate / (double(last - first) / channels);
    }

private:
    SkinFiles m_skin;
    FilterRegistry m_registry;
    RecordedMessages m_messages;
    std::shared_ptr<CClockOnlyAudioOutput> m_audio;
    std::mutex m_soundLock;
    std::vector<int16_t> m_sound;
    DiscSession m_session;
    bool m_loaded = false;
};

// A mouse event at `at` (widget pixels) with the left button held or not, sent as the window
// system sends it.
inline void Mouse(QWidget* widget, QEvent::Type type, QPoint at, bool held)
{
    const QPointF local(at);
    QMouseEvent event(type, local, widget->mapTo(widget->window(), local), widget->mapToGlobal(local), Qt::LeftButton,
                      held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at `from`, moves in steps to `to` and releases there.
inline void Drag(QWidget* widget, QPoint from, QPoint to, int steps = 5)
{
    Mouse(widget, QEvent::MouseButtonPress, from, true);
    for (int i = 1; i <= steps; ++i)
        Mouse(widget, QEvent::MouseMove, from + (to - from) * i / steps, true);
    Mouse(widget, QEvent::MouseButtonRelease, to, false);
}

}  // namespace editortest
