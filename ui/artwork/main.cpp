// zdr-artwork ROOT: paints every skin picture of the program into ROOT/skin and ROOT/Skin, each
// also at twice the size beside it (name@2x.ext). Run by the build; the same pictures on every
// run.
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>

#include "ui/artwork/Art.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zdr-artwork OUTPUT_FOLDER\n");
        return 2;
    }
    // Pictures only: no display is needed or wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    if (!art::LoadTypeface())
        std::fprintf(stderr, "zdr-artwork: the Inter typeface is missing (fonts-inter); pictures use a fallback face\n");

    art::Writer writer(QString::fromLocal8Bit(argv[1]));
    art::MakeButtons(writer);
    art::MakeControls(writer);
    art::MakeWindows(writer);
    const bool complete = art::MakeSelector(writer);

    for (const QString& failure : writer.Failures())
        std::fprintf(stderr, "zdr-artwork: cannot write %s\n", qPrintable(failure));
    std::printf("zdr-artwork: %d pictures in %lld ms\n", writer.Written(), static_cast<long long>(timer.elapsed()));
    return writer.Failures().isEmpty() && complete ? 0 : 1;
}
