// The windows' media pieces: the video surface takes pictures from another thread and draws the
// newest in its displayed shape; the sound output falls back to the clock-only one.
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include "graph/AudioOutput.h"
#include "ui/media/QtAudioOutput.h"
#include "ui/media/VideoSurfaceWidget.h"

namespace {

// A grey picture of `luma` with a white square in the middle.
std::shared_ptr<VideoPicture> Picture(int w, int h, AspectRatio display, uint8_t luma)
{
    auto p = std::make_shared<VideoPicture>();
    p->width = w;
    p->height = h;
    p->display = display;
    p->yv12.assign(size_t(w) * h, luma);
    p->yv12.resize(size_t(w) * h * 3 / 2, 128);
    for (int y = h / 4; y < 3 * h / 4; ++y)
        for (int x = w / 4; x < 3 * w / 4; ++x)
            p->yv12[size_t(y) * w + x] = 235;
    return p;
}

int Grey(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

}  // namespace

class MediaTest : public QObject {
    Q_OBJECT
private slots:
    void surfaceDrawsTheNewestPictureLetterboxed()
    {
        VideoSurfaceWidget surface;
        surface.resize(320, 240);
        bool placeholder = false;
        surface.setPlaceholder([&](QPainter&, const QRect&) { placeholder = true; });
        surface.grab();
        QVERIFY(placeholder);

        QSignalSpy taken(&surface, &VideoSurfaceWidget::pictureTaken);
        // Three pictures from a streaming thread before the widget's thread looks: the last
        // one wins, the others are dropped.
        std::thread streaming([&] {
            surface.Present(Picture(720, 480, {4, 3}, 30), {});
            surface.Present(Picture(720, 480, {4, 3}, 60), {});
            surface.Present(Picture(720, 480, {16, 9}, 90), {});
        });
        streaming.join();
        QVERIFY(taken.wait(2000));
        QCOMPARE(surface.picturesTaken(), int64_t(1));
        QCOMPARE(surface.picturesDropped(), int64_t(2));
        // 16:9 in 320 x 240: 180 rows high, 30 black rows above and below.
        QCOMPARE(surface.pictureRect(), QRect(0, 30, 320, 180));
        const QImage image = surface.grab().toImage();
        QVERIFY(Grey(image, 160, 10) < 10);
        QVERIFY(Grey(image, 160, 230) < 10);
        QVERIFY(qAbs(Grey(image, 10, 120) - 90) < 20);
        QVERIFY(Grey(image, 160, 120) > 200);

        // Hide brings the placeholder back.
        placeholder = false;
        surface.Hide();
        QTRY_VERIFY(!surface.currentPicture());
        surface.grab();
        QVERIFY(placeholder);
    }

    void soundFallsBackToTheClockOnlyOutput()
    {
        qputenv("ZDR_AUDIO", "none");
        const std::shared_ptr<IAudioOutput> output = QtAudioOutput::Make();
        QVERIFY(dynamic_cast<CClockOnlyAudioOutput*>(output.get()));
        QVERIFY(output->Open(48000, 2));
        const std::vector<uint8_t> pcm(19200, 0);  // 100 ms
        QVERIFY(output->Write(pcm.data(), pcm.size()));
        QVERIFY(output->IsPlaying());
        qunsetenv("ZDR_AUDIO");
    }
};

QTEST_MAIN(MediaTest)
#include "MediaTest.moc"
