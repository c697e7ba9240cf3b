// The skinned dialog base and the secondary windows, the splash, and zaderoza-shots.
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/CSplashWnd.h"
#include "app/Startup.h"
#include "tests/ui/UiTest.h"
#include "ui/CHyperLink.h"
#include "ui/CMyButton.h"
#include "ui/SecondaryWindows.h"
#include "ui/WebAddress.h"
#include "ui/model/SkinLayout.h"

// Receives the addresses the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Every address handed to Open, in order of arrival. Tests clear it just before a click, so
    // the comparison sees only the addresses that click produced.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls the handler method by its name, given as "Open" in initTestCase. This
    // must stay a slot with exactly this name that takes a QUrl, or the recorder is never reached.
    void Open(const QUrl& url) { urls.append(url); }
};

// QtTest runs the private slots in the order they are declared. initTestCase runs before all of
// them and cleanupTestCase after all of them. Each slot ending in _data supplies the rows for the
// test slot of the same name.
class WindowsTest : public QObject {
    Q_OBJECT

private:
    // The pictures the build produced. Every dialog test shares these, except the two tests that
    // point at a directory that does not exist.
    SkinFiles m_skin = uitest::BuildSkin();
    // This member lives until after cleanupTestCase has removed the handlers, so the desktop never
    // calls a recorder that has already been destroyed.
    UrlRecorder m_urls;

    // Looks a skinned button up by its accessible name and returns the first match, or nullptr
    // when no button carries that name.
    static CMyButton* Button(QWidget& window, const QString& name)
    {
        // findChildren searches recursively by default, so buttons inside nested panels are found
        // too.
        for (auto* button : window.findChildren<CMyButton*>()) {
            if (button->accessibleName() == name)
                return button;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // In test mode, QStandardPaths points at separate test locations, so anything the dialogs
        // store does not touch the user's real settings.
        QStandardPaths::setTestModeEnabled(true);
        // Both https links and file links, such as the local help page, go to m_urls instead of a
        // browser or file viewer.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "Open");
    }

    void cleanupTestCase()
    {
        // The handlers are removed here, before the test object and its recorder are destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void windowsTakeTheirBackgroundsSize_data()
    {
        // Each row pairs a window name with the size its layout constants give. That size is the
        // one the background picture must have.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QSize>("size");
        using namespace skin;
        QTest::newRow("message") << "message" << QSize(message::kSize.width, message::kSize.height);
        QTest::newRow("about") << "about" << QSize(about::kSize.width, about::kSize.height);
        QTest::newRow("properties") << "properties" << QSize(properties::kSize.width, properties::kSize.height);
    }

    // Any window name other than "message" or "about" falls through to CProperties.
    void windowsTakeTheirBackgroundsSize()
    {
        QFETCH(QString, window);
        QFETCH(QSize, size);
        // The dialog is held as its CSkinDialog base, so one set of checks covers all three kinds.
        std::unique_ptr<CSkinDialog> dialog;
        SiteSettings site;
        if (window == QLatin1String("message"))
            dialog = std::make_unique<CMsgDlg>(m_skin);
        else if (window == QLatin1String("about"))
            dialog = std::make_unique<CAboutDlg>(m_skin, &site, QUrl::fromLocalFile(QStringLiteral("/tmp/help.html")));
        else
            dialog = std::make_unique<CProperties>(m_skin, MediaInformation{});
        QCOMPARE(dialog->size(), size);
        QCOMPARE(dialog->Background().Size(), size);
        // Rounded corners: the corner pixel is outside the window's shape, the body inside.
        const QRegion shape = dialog->WindowShape();
        // Both outer corner pixels, (0,0) and the bottom-right one, must lie outside the shape.
        QVERIFY(!shape.contains(QPoint(0, 0)));
        QVERIFY(!shape.contains(QPoint(size.width() - 1, size.height() - 1)));
        // (radius, radius) is the centre of the corner arc and is always inside the shape. The
        // middle of the top edge shows that only the corners are cut away.
        QVERIFY(shape.contains(QPoint(skin::kCornerRadius, skin::kCornerRadius)));
        QVERIFY(shape.contains(QPoint(size.width() / 2, 0)));
        // With no system frame, the skin's shape is the window's only outline.
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    }

    void aMissingBackgroundKeepsTheWindowUsable()
    {
        // A skin directory that is expected not to exist, so that no background can load.
        SkinFiles nowhere({QDir::tempPath().toStdString() + "/no-skin-here"});
        CMsgDlg dialog(nowhere);
        // Even with a null background, the OK button must exist and must accept the dialog when
        // clicked.
        QVERIFY(dialog.Background().IsNull());
        CMyButton* ok = Button(dialog, QStringLiteral("OK"));
        QVERIFY(ok);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(ok, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void opensCentredOnItsOwner()
    {
        QWidget owner;
        // The owner's centre is near (60+350, 40+250) = (410, 290). The dialog's frame centre must
        // come within a Manhattan distance of 2 of the owner's, which leaves room for halving an
        // odd difference in size.
        owner.setGeometry(60, 40, 700, 500);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        CProperties dialog(m_skin, MediaInformation{}, &owner);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint difference = dialog.frameGeometry().center() - owner.frameGeometry().center();
        QVERIFY2(difference.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(difference.x()).arg(difference.y())));
    }

    // Four ways to close a dialog and the result each one must give: the OK click accepts, Escape
    // rejects, Return accepts, and the properties Close button rejects.
    void okAndKeysClose()
    {
        CMsgDlg message(m_skin);
        message.show();
        QVERIFY(QTest::qWaitForWindowExposed(&message));
        QTest::mouseClick(Button(message, QStringLiteral("OK")), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(message.result(), int(QDialog::Accepted));

        SiteSettings site;
        CAboutDlg about(m_skin, &site, QUrl::fromLocalFile(QStringLiteral("/tmp/help.html")));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::keyClick(&about, Qt::Key_Escape);
        QCOMPARE(about.result(), int(QDialog::Rejected));

        // A fresh dialog is used for Return, so its result cannot be left over from the Escape
        // before it.
        CAboutDlg again(m_skin, &site, QUrl::fromLocalFile(QStringLiteral("/tmp/help.html")));
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTest::keyClick(&again, Qt::Key_Return);
        QCOMPARE(again.result(), int(QDialog::Accepted));

        CProperties properties(m_skin, MediaInformation{});
        properties.show();
        QVERIFY(QTest::qWaitForWindowExposed(&properties));
        QTest::mouseClick(Button(properties, QStringLiteral("Close")), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(properties.result(), int(QDialog::Rejected));
    }

    void aboutLinksOpenTheHelpPageWhichBecomesTheHomePage()
    {
        SiteSettings site;
        // The constructor must overwrite this other address with the help page's URL, as the next
        // check shows.
        site.AppUrl = "https://somewhere-else.test/";
        const QUrl help = QUrl::fromLocalFile(QStringLiteral("/usr/share/zaderoza/help.html"));
        CAboutDlg about(m_skin, &site, help);
        QCOMPARE(QString::fromStdString(site.AppUrl), help.toString());
        QCOMPARE(about.HomeLink()->Url(), help.toString());
        QCOMPARE(about.SupportLink()->Url(), help.toString());
        // The link shows a label, not the address itself.
        QVERIFY(!about.HomeLink()->ShownText().contains(QStringLiteral("http")));

        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The list is emptied after showing the dialog, so only the click's URL is compared.
        m_urls.urls.clear();
        QVERIFY(!about.HomeLink()->Visited());
        // An unvisited link is pure blue. Once the link is visited and the mouse has left it, it
        // turns (85,26,139).
        QCOMPARE(about.HomeLink()->CurrentColour(), QColor(0, 0, 255));
        QTest::mouseClick(about.HomeLink(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(m_urls.urls, QList<QUrl>{help});
        QVERIFY(about.HomeLink()->Visited());
        // The mouse moves to a point of the dialog away from the link. QTRY_VERIFY keeps polling
        // because the leave event arrives later.
        QTest::mouseMove(&about, QPoint(5, 300));
        QTRY_VERIFY(!about.HomeLink()->Hovering());
        QCOMPARE(about.HomeLink()->CurrentColour(), QColor(85, 26, 139));
    }

    void hyperLinkFitsItsText()
    {
        QWidget window;
        auto* link = new CHyperLink(&window);
        // The box is 300 wide. SetUrl must shrink it to the text while keeping its left edge at
        // 100.
        link->setGeometry(100, 10, 300, 20);
        link->SetUrl(QStringLiteral("https://zaderoza.example/"));
        QCOMPARE(link->x(), 100);
        QVERIFY(link->width() < 300);
        const int width = link->width();
        link->setGeometry(100, 40, 300, 20);
        link->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // With right alignment the right edge stays at 100+300-1 = 399, and the width stays the
        // same as before.
        QCOMPARE(link->geometry().right(), 399);
        QCOMPARE(link->width(), width);
        QCOMPARE(link->toolTip(), QStringLiteral("https://zaderoza.example/"));
    }

    void propertiesOfVideoAndAudio()
    {
        MediaInformation info;
        info.hasVideo = true;
        info.width = 720;
        info.height = 480;
        info.videoBitRate = 5000000;
        // The expected "29.970 fps" matches 10,000,000 / 333,667 ≈ 29.970.
        info.frameDuration = 333667;
        info.hasAudio = true;
        info.audioBitRate = 448000;
        info.sampleRate = 48000;
        info.channels = 6;
        CProperties properties(m_skin, info);
        QCOMPARE(properties.ValueText(QStringLiteral("Frame Rate")), QStringLiteral("29.970 fps"));
        QCOMPARE(properties.ValueText(QStringLiteral("Resolution")), QStringLiteral("720x480"));
        // The two bitrates are expected with different numbers of decimals: 5,000,000 gives
        // "5000.00" and 448,000 gives "448.000", six digits each.
        QCOMPARE(properties.ValueText(QStringLiteral("Video Bitrate")), QStringLiteral("5000.00 kbps"));
        QCOMPARE(properties.ValueText(QStringLiteral("Audio Bitrate")), QStringLiteral("448.000 kbps"));
        QCOMPARE(properties.ValueText(QStringLiteral("Audio Sample Rate")), QStringLiteral("48000 Hz"));
        // Six channels read as "5.1". Aspect Ratio stays empty even though a width and a height
        // are given.
        QCOMPARE(properties.ValueText(QStringLiteral("Channels")), QStringLiteral("5.1"));
        QCOMPARE(properties.ValueText(QStringLiteral("Aspect Ratio")), QString());
    }

    void propertiesWithAudioOnly()
    {
        MediaInformation info;
        info.hasAudio = true;
        info.audioBitRate = 192000;
        info.sampleRate = 44100;
        info.channels = 1;
        CProperties properties(m_skin, info);
        // Without video, every video row is empty. A single channel reads "Channel Mono".
        QCOMPARE(properties.ValueText(QStringLiteral("Resolution")), QString());
        QCOMPARE(properties.ValueText(QStringLiteral("Video Bitrate")), QString());
        QCOMPARE(properties.ValueText(QStringLiteral("Frame Rate")), QString());
        QCOMPARE(properties.ValueText(QStringLiteral("Channels")), QStringLiteral("Channel Mono"));
    }

    void splashWithItsTwoLines()
    {
        CSplashWnd splash(m_skin.Path(QString::fromLatin1(startup::kSplashPicture)));
        QVERIFY(splash.Create());
        QVERIFY(splash.isVisible());
        QCOMPARE(splash.size(), QSize(skin::splash::kSize.width, skin::splash::kSize.height));
        // The composed image is taken before and after drawing, so the text's pixels can be told
        // apart from the picture underneath.
        const QImage before = splash.Composed();
        splash.DrawText(skin::splash::kNotice.x, skin::splash::kNotice.y, QString::fromUtf8(startup::kNotice), Qt::black);
        splash.DrawText(skin::splash::kVersion.x, skin::splash::kVersion.y, QString::fromLatin1(startup::kVersion),
                        QColor(255, 255, 0));
        const QImage after = splash.Composed();
        // Dark pixels appear in the notice line, yellow ones in the version line.
        int dark = 0, yellow = 0;
        // The notice band is 200 by 13 pixels. Only pixels that went from light (over 150) to dark
        // (under 60) count, so dark parts of the picture itself are ignored.
        for (int y = skin::splash::kNotice.y; y < skin::splash::kNotice.y + 13; ++y) {
            for (int x = skin::splash::kNotice.x; x < skin::splash::kNotice.x + 200; ++x)
                dark += after.pixelColor(x, y).lightness() < 60 && before.pixelColor(x, y).lightness() > 150;
        }
        // The version band is 90 by 14 pixels. A pixel counts as yellow when red and green are
        // over 200 and blue is under 80.
        for (int y = skin::splash::kVersion.y; y < skin::splash::kVersion.y + 14; ++y) {
            for (int x = skin::splash::kVersion.x; x < skin::splash::kVersion.x + 90; ++x) {
                const QColor c = after.pixelColor(x, y);
                yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80;
            }
        }
        // More than 40 pixels are needed in each band. On failure the message shows the count.
        QVERIFY2(dark > 40, qPrintable(QString::number(dark)));
        QVERIFY2(yellow > 40, qPrintable(QString::number(yellow)));
        splash.Destroy();
        QVERIFY(!splash.isVisible());
    }

    void noSplashWithoutItsPictureButTheWaitStays()
    {
        // The picture cannot load, so Create fails and nothing appears on screen.
        CSplashWnd splash(QStringLiteral("/nonexistent/starup.jpg"));
        QVERIFY(!splash.Create());
        QVERIFY(!splash.isVisible());
        SkinFiles nowhere({QDir::tempPath().toStdString() + "/no-skin-here"});
        QElapsedTimer timer;
        timer.start();
        // Even without a splash picture, ShowSplash must still wait the 120 ms. Checking for 115
        // allows for the timer's coarseness.
        startup::ShowSplash(nowhere, 120);
        QVERIFY(timer.elapsed() >= 115);
    }

    void shotsOfEveryWindowAtBothSizes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess shots;
        // Runs zaderoza-shots from the build directory, with the output directory as its only
        // argument.
        shots.start(QStringLiteral(ZDR_BIN_DIR "/zaderoza-shots"), {dir.path()});
        // Rendering every window plays a preview and loads discs: allow for a busy machine.
        QVERIFY(shots.waitForFinished(150000));
        QCOMPARE(shots.exitCode(), 0);
        using namespace skin;
        // For each shot: its file name, the @2x background it must show, and its layout size.
        const struct {
            const char* name;
            const char* background;
            Size size;
        } windows[] = {
            {"window-about", "aboutdlg@2x.png", about::kSize},
            {"window-properties", "propertiesbk@2x.png", properties::kSize},
            {"window-conversion-completed", "converterok_bg@2x.png", message::kSize},
            {"window-splash", "starup@2x.jpg", splash::kSize},
            {"skin-main-window", "maindlg@2x.png", main_window::kSize},
            {"skin-conversion-window", "convertingbk@2x.png", conversion::kSize},
            {"skin-settings-dialog", "setdlgbk@2x.png", settings::kSize},
            {"skin-preferences-dialog", "ProferencesDlg@2x.png", preferences::kSize},
            {"skin-clip-editor", "cropbk@2x.png", editor::kSize},
        };
        for (const auto& window : windows) {
            const QImage one(dir.filePath(QString::fromLatin1(window.name) + QStringLiteral(".png")));
            const QImage two(dir.filePath(QString::fromLatin1(window.name) + QStringLiteral("@2x.png")));
            // The 1x shot must equal the layout size, and the 200% shot must be exactly twice
            // that.
            QCOMPARE(one.size(), QSize(window.size.width, window.size.height));
            QCOMPARE(two.size(), one.size() * 2);
            // Sharp: where the @2x background differs from its 1x picture enlarged (edges, text),
            // the 200% shot shows the @2x one, not the enlarged one.
            const QString sharpName = QString::fromLatin1(window.background);
            QString plainName = sharpName;
            plainName.remove(QStringLiteral("@2x"));
            const QImage sharpBackground = QImage(m_skin.Path(sharpName)).convertToFormat(QImage::Format_ARGB32);
            // A nearest-pixel enlargement of the 1x picture. This is what the 200% shot would look
            // like if it had been drawn from the small picture.
            const QImage enlarged = QImage(m_skin.Path(plainName))
                                        .scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                        .convertToFormat(QImage::Format_ARGB32);
            const QImage shot = two.convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(sharpBackground.size(), shot.size());
            // Only pixels where the sharp and enlarged backgrounds differ by more than 40 in some
            // channel can tell the two apart. Each such shot pixel is counted toward whichever
            // background it lies within 6 of.
            qint64 sharp = 0, blurry = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor want = sharpBackground.pixelColor(x, y);
                    const QColor wrong = enlarged.pixelColor(x, y);
                    if (uitest::Near(want, wrong, 40))
                        continue;
                    const QColor got = shot.pixelColor(x, y);
                    sharp += uitest::Near(got, want, 6);
                    blurry += uitest::Near(got, wrong, 6);
                }
            }
            // The test needs over 100 sharp pixels and more than five times as many sharp as
            // enlarged. For example, 500 sharp against 100 enlarged fails.
            QVERIFY2(sharp > 100 && sharp > 5 * blurry,
                     qPrintable(QStringLiteral("%1: %2 sharp, %3 enlarged").arg(window.name).arg(sharp).arg(blurry)));
        }
        // For these control shots, only the existence of both sizes is checked.
        for (const char* name : {"button-play", "button-close", "slider-seek-mode2-selection-200-700-thumb-450",
                                 "range-selector-25-70", "progress-0-33-67-100", "checkbox-unchecked-checked-hover-disabled",
                                 "selector-h264", "pane-general-video-page1", "pane-general-video-page2",
                                 "column-tree-checked-unchecked-partly", "button-missing-picture"}) {
            QVERIFY2(QFile::exists(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"))), name);
            QVERIFY2(QFile::exists(dir.filePath(QString::fromLatin1(name) + QStringLiteral("@2x.png"))), name);
        }
    }
};

// QTEST_MAIN creates the application and runs the slots. The .moc include is needed because this
// file declares Q_OBJECT classes.
QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
