// The clip editor opened, played, cropped and closed 100 times on the sample disc: every cycle
// shows pictures in both panes and closes at once, and the process does not grow.
#include <QSpinBox>
#include <QTest>

#include <fstream>
#include <string>

#include "EditorFixture.h"
#include "ui/media/VideoSurfaceWidget.h"

using namespace editortest;

namespace {

// Resident memory of this process in KiB (Linux).
long ResidentKiB()
{
    // Reads the VmRSS line of /proc/self/status; stol skips the spaces after the label and stops
    // at the " kB" unit.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    // With no such line, or no /proc, the result is 0.
    return 0;
}

}  // namespace

class EditorCyclesTest : public QObject {
    Q_OBJECT
private slots:
    void hundredOpenPlayCropCloseCycles()
    {
        Bench bench;
        QVERIFY(bench.Loaded());
        ClipItem entry = bench.Session().Entries().front().clip;
        long afterWarmUp = 0;
        QElapsedTimer slowest;
        qint64 longestClose = 0;
        for (int cycle = 0; cycle < 100; ++cycle) {
            // cycle % 3 rotates the page the editor opens on.
            CCropDlg editor(bench.Services(), bench.Session(), entry, Mp4Profile(), cycle % 3);
            editor.show();
            // Waits up to 10 s until both panes have taken more than two pictures.
            QVERIFY2(QTest::qWaitFor([&] {
                         return editor.SourcePane()->picturesTaken() > 2 && editor.ResultPane()->picturesTaken() > 2;
                     }, 10000),
                     qPrintable(QStringLiteral("cycle %1: no pictures").arg(cycle)));
            auto* right = editor.findChild<QSpinBox*>(QStringLiteral("cropRight"));
            // A different crop each cycle (700, 699, ...) so every cycle changes the model, which
            // QCOMPARE then checks.
            right->setValue(700 - cycle);
            QCOMPARE(editor.Model().Crop().right, 700 - cycle);
            // Only reject() is timed.
            slowest.start();
            editor.reject();
            longestClose = std::max(longestClose, slowest.elapsed());
            QVERIFY(!editor.Preview());
            // Lets queued events and deferred deletions run before memory is read.
            QCoreApplication::processEvents();
            // The baseline is taken after ten cycles, so first-use allocations are not counted as
            // growth.
            if (cycle == 9)
                afterWarmUp = ResidentKiB();
        }
        QCoreApplication::processEvents();
        const long end = ResidentKiB();
        qInfo("resident after 10 cycles %ld KiB, after 100 %ld KiB; longest close %lld ms", afterWarmUp, end,
              static_cast<long long>(longestClose));
        // Cycles 10 to 100 may add less than 16 MiB resident.
        QVERIFY2(end - afterWarmUp < 16 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(end - afterWarmUp)));
        QVERIFY(longestClose < 2000);
    }
};

QTEST_MAIN(EditorCyclesTest)
#include "EditorCyclesTest.moc"
