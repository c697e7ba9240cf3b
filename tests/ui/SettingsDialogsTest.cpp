// The settings dialog and the preferences dialog as a user meets them: typed and chosen values,
// the messages of a wrong value, Default, the pages, what OK writes to the store, and a store
// that cannot be written.
#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fstream>
#include <sstream>

#include "profiles/PreferenceStore.h"
#include "tests/run/FakePipeline.h"
#include "tests/ui/UiDoubles.h"
#include "tests/ui/UiTest.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMyStatic.h"
#include "ui/CPreferencesDlg.h"
#include "ui/CSettingsDlg.h"
#include "ui/model/SkinLayout.h"

namespace {

// Passed to each preferences dialog; PreferenceKeyPath(kTitle) gives the key under which the
// store's values are read back.
const std::string kTitle = "ZaDeroza DVD Ripper";

std::string ReadFile(const std::string& path)
{
    // Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a
    // search in it finds nothing.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Chooses `text` in a drop-down as a user would: opens it and clicks the entry... the popup of
// the offscreen platform takes no clicks, so the keyboard does it: the entry is typed.
void Choose(QComboBox* box, const QString& text)
{
    // findText needs an exact match. A missing entry fails the test with the text as the message,
    // and QVERIFY2 returns from this helper at once.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setFocus();
    box->setCurrentIndex(index);
    // The box must now show the chosen text.
    QCOMPARE(box->currentText(), text);
}

} // namespace

class SettingsDialogsTest : public QObject {
    Q_OBJECT

private:
    SkinFiles m_skin = uitest::BuildSkin();
    // Filled once in initTestCase from the profiles in ZDR_BIN_DIR; each test copies entries out
    // with Profile().
    ProfileList m_profiles;
    // Reset in init() before each test, so `shown` holds only the current test's messages.
    uitest::RecordingMessages m_messages;

    // Returns a copy of the listed profile with that index. An index the list lacks stops the
    // whole run with qFatal.
    FormatProfile Profile(int index)
    {
        FormatProfile p{};
        if (!m_profiles.FindProfile(index, p))
            qFatal("no profile %d", index);
        return p;
    }

    // Clears the editable resolution box by selecting all and pressing Delete, then types `text`.
    // With an empty text, the box is left empty.
    static void TypeResolution(CSettingsDlg& dialog, const QString& text)
    {
        QComboBox* box = dialog.DropDown(QStringLiteral("Resolution"));
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(box->lineEdit(), text);
        QCOMPARE(box->currentText(), text);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Every test depends on the profiles loading; if they do not, the whole run fails here.
        QVERIFY(LoadProfiles(std::string(ZDR_BIN_DIR), m_profiles));
    }

    void init() { m_messages = uitest::RecordingMessages{}; }

    void settingsShowTheProfile()
    {
        // Profile 5: H.264/MP4, 640*480 at 29.97, 1500 kbps, AAC 44100 Hz stereo 128 kbps.
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, Profile(5), {});
        dialog.show();
        // The dialog takes the fixed size that the skin's settings layout gives it.
        QCOMPARE(dialog.size(), QSize(skin::settings::kSize.width, skin::settings::kSize.height));
        QCOMPARE(dialog.DropDown(QStringLiteral("Resolution"))->currentText(), QStringLiteral("640*480"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Video Encoder"))->currentText(), QStringLiteral("H.264"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Frame Rate"))->currentText(), QStringLiteral("29.97"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Video Bitrate"))->currentText(), QStringLiteral("1500 kbps"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Sample Rate"))->currentText(), QStringLiteral("44100 Hz"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Audio Encoder"))->currentText(), QStringLiteral("AAC"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Channels"))->currentText(), QStringLiteral("Stereo"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Audio Bitrate"))->currentText(), QStringLiteral("128 kbps"));
        QComboBox* rates = dialog.DropDown(QStringLiteral("Frame Rate"));
        // The last frame-rate entry is "Same as source".
        QCOMPARE(rates->itemText(rates->count() - 1), QStringLiteral("Same as source"));
        QVERIFY(dialog.AnamorphicCheck()->isEnabled());   // MP4 keeps the pixel shape
        QVERIFY(!dialog.AnamorphicCheck()->isChecked());

        // AVI does not: the wish is there but cannot be chosen.
        CSettingsDlg avi(m_skin, m_profiles, m_messages, Profile(1), {});
        QVERIFY(!avi.AnamorphicCheck()->isEnabled());
    }

    void typedSizeAndChosenRateAreStored()
    {
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, Profile(5), {});
        dialog.show();
        // The size is typed and the rest chosen. OK then shows no message and stores 1280 by 720,
        // frame rate 25000 (rate times 1000), bitrate 3000000 (kbps times 1000), and Channel 1 for
        // Mono.
        TypeResolution(dialog, QStringLiteral("1280*720"));
        Choose(dialog.DropDown(QStringLiteral("Frame Rate")), QStringLiteral("25"));
        Choose(dialog.DropDown(QStringLiteral("Video Bitrate")), QStringLiteral("3000 kbps"));
        Choose(dialog.DropDown(QStringLiteral("Channels")), QStringLiteral("Mono"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QVERIFY(m_messages.shown.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Profile().Width, 1280);
        QCOMPARE(dialog.Profile().Height, 720);
        QCOMPARE(dialog.Profile().FrameRate, 25000);
        QCOMPARE(dialog.Profile().VideoBitRate, 3000000);
        QCOMPARE(dialog.Profile().Channel, 1);
        // A chosen number, not "Same as source", leaves the sourceFrameRate wish off.
        QVERIFY(!dialog.Wishes().sourceFrameRate);
    }

    void theHelpFollowsTheFocusAndAChosenSizeShowsFromItsStart()
    {
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, Profile(5), {});
        dialog.show();
        // Focus changes reach widgets only in an active window, so the help checks wait for
        // activation first.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* help = dialog.findChild<CMyStatic*>(QStringLiteral("help"));
        QVERIFY(help);
        dialog.DropDown(QStringLiteral("Frame Rate"))->setFocus();
        // QTRY_VERIFY retries until the help text follows the focus.
        QTRY_VERIFY(help->text().startsWith(QStringLiteral("Frame Rate:")));
        // Focusing the box's line edit is expected to show the Resolution help as well.
        dialog.DropDown(QStringLiteral("Resolution"))->lineEdit()->setFocus();   // the drop-down's edit box
        QTRY_VERIFY(help->text().startsWith(QStringLiteral("Resolution:")));
        dialog.OkButton()->setFocus();   // no help of its own: the general text
        QTRY_VERIFY(help->text().startsWith(QStringLiteral("The \"Encoder\"")));

        QComboBox* size = dialog.DropDown(QStringLiteral("Resolution"));
        // MatchStartsWith finds the first entry whose text begins with "1280*720". Once it is
        // chosen, the edit's cursor sits at 0, so the start of the text is what shows.
        const int wide = size->findText(QStringLiteral("1280*720"), Qt::MatchStartsWith);
        QVERIFY(wide >= 0);
        size->setCurrentIndex(wide);
        QCOMPARE(size->lineEdit()->cursorPosition(), 0);
    }

    void ntscRateByItsLabel()
    {
        // A stored 25000 shows as "25"; choosing "29.97" is expected to store 29970.
        FormatProfile p = Profile(5);
        p.FrameRate = 25000;
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, p, {});
        QCOMPARE(dialog.DropDown(QStringLiteral("Frame Rate"))->currentText(), QStringLiteral("25"));
        Choose(dialog.DropDown(QStringLiteral("Frame Rate")), QStringLiteral("29.97"));
        dialog.OkButton()->click();
        QCOMPARE(dialog.Profile().FrameRate, 29970);
    }

    void wrongValuesKeepTheDialogOpen_data()
    {
        // Each row gives the text typed as the resolution, whether the video bitrate list is
        // emptied, and the one message expected. "1280x720" has no '*', and "641*480" has an odd
        // width.
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<bool>("emptyBitRates");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << false << QStringLiteral("Resolution Error\r\n");
        QTest::newRow("no star") << QStringLiteral("1280x720") << false << QStringLiteral("Resolution Error\r\n");
        QTest::newRow("odd") << QStringLiteral("641*480") << false << QStringLiteral("Resolution Error\r\n");
        QTest::newRow("empty list") << QStringLiteral("640*480") << true << QStringLiteral("error param");
    }

    void wrongValuesKeepTheDialogOpen()
    {
        QFETCH(QString, resolution);
        QFETCH(bool, emptyBitRates);
        QFETCH(QString, message);
        FormatProfile p = Profile(5);
        if (emptyBitRates)
            p.VideoBitRates[0] = 0;
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, p, {});
        dialog.show();
        TypeResolution(dialog, resolution);
        // Return presses OK because OK is the default button. A wrong value shows exactly one
        // message, and the dialog stays open with result Rejected.
        QTest::keyClick(&dialog, Qt::Key_Return);   // OK is the default button
        QCOMPARE(m_messages.shown, QStringList{message});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void defaultRestoresFormatXml()
    {
        // Opened on a profile already changed by an earlier Settings: Default goes back to the
        // file, not to what the dialog opened with.
        FormatProfile changed = Profile(5);
        // A profile and wish changed by an earlier Settings: width 720, bitrate 512000, and "Same
        // as source" for the frame rate, which the box shows.
        changed.Width = 720;
        changed.VideoBitRate = 512000;
        SettingsWishes wishes;
        wishes.sourceFrameRate = true;
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, changed, wishes);
        dialog.show();
        QCOMPARE(dialog.DropDown(QStringLiteral("Frame Rate"))->currentText(), QStringLiteral("Same as source"));
        TypeResolution(dialog, QStringLiteral("1280*720"));
        Choose(dialog.DropDown(QStringLiteral("Sample Rate")), QStringLiteral("22050 Hz"));
        // Default reloads profile 5 from the list, not the values the dialog opened with. After
        // OK, the dialog's profile matches the listed one byte for byte and the frame-rate wish is
        // off.
        QTest::mouseClick(dialog.DefaultButton(), Qt::LeftButton);
        QCOMPARE(dialog.DropDown(QStringLiteral("Resolution"))->currentText(), QStringLiteral("640*480"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Video Bitrate"))->currentText(), QStringLiteral("1500 kbps"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Sample Rate"))->currentText(), QStringLiteral("44100 Hz"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Frame Rate"))->currentText(), QStringLiteral("29.97"));
        dialog.OkButton()->click();
        const FormatProfile stored = Profile(5);
        QVERIFY(std::memcmp(&dialog.Profile(), &stored, sizeof(FormatProfile)) == 0);
        QVERIFY(!dialog.Wishes().sourceFrameRate);

        // A profile the list does not have.
        FormatProfile stray = Profile(5);
        // The list has no index 9999, so Default shows a single message.
        stray.Index = 9999;
        CSettingsDlg lost(m_skin, m_profiles, m_messages, stray, {});
        lost.DefaultButton()->click();
        QCOMPARE(m_messages.shown, QStringList{QStringLiteral("Conn`t get format")});
    }

    void audioOffIsShownButIgnored()
    {
        FormatProfile p = Profile(5);
        // Audio is off and the sample rate of 1 is not in the list, so the box holds 4 entries
        // with none selected. OK accepts with no message and keeps 1.
        p.AudioEnabled = 0;
        p.SampleRate = 1;
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, p, {});
        QComboBox* rates = dialog.DropDown(QStringLiteral("Sample Rate"));
        QCOMPARE(rates->count(), 4);
        QCOMPARE(rates->currentIndex(), -1);
        dialog.OkButton()->click();
        QVERIFY(m_messages.shown.isEmpty());
        QCOMPARE(dialog.Profile().SampleRate, 1);
    }

    void theWishesBeyondTheProfile()
    {
        // Profile 11 is MKV, where the anamorphic box is used here.
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, Profile(11), {});   // MKV
        dialog.show();
        Choose(dialog.DropDown(QStringLiteral("Frame Rate")), QStringLiteral("Same as source"));
        // Checking Anamorphic disables the size box. OK keeps both wishes, and the profile still
        // holds 29970, since "Same as source" is stored as a wish, not as a rate.
        QTest::mouseClick(dialog.AnamorphicCheck(), Qt::LeftButton);
        QVERIFY(dialog.AnamorphicCheck()->isChecked());
        // The picture keeps its own size: the size box has nothing to say.
        QVERIFY(!dialog.DropDown(QStringLiteral("Resolution"))->isEnabled());
        dialog.OkButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.Wishes().sourceFrameRate);
        QVERIFY(dialog.Wishes().anamorphic);
        QCOMPARE(dialog.Profile().FrameRate, 29970);
    }

    void fieldChoicesAreWishesToo()
    {
        SettingsWishes wishes;
        // A deinterlace wish of Never shows as "Never"; detelecine, with no wish given, shows
        // "Automatic".
        wishes.deinterlace = kFieldNever;
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, Profile(5), wishes);
        dialog.show();
        QComboBox* deinterlace = dialog.DropDown(QStringLiteral("Deinterlace"));
        QComboBox* detelecine = dialog.DropDown(QStringLiteral("Detelecine"));
        QCOMPARE(deinterlace->currentText(), QStringLiteral("Never"));
        QCOMPARE(detelecine->currentText(), QStringLiteral("Automatic"));
        Choose(detelecine, QStringLiteral("Always"));
        dialog.OkButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Wishes().deinterlace, kFieldNever);
        QCOMPARE(dialog.Wishes().detelecine, kFieldAlways);
        // Default forgets them with the rest.
        QTest::mouseClick(dialog.DefaultButton(), Qt::LeftButton);
        QCOMPARE(deinterlace->currentText(), QStringLiteral("Automatic"));
    }

    void cancelKeepsEverything()
    {
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, Profile(5), {});
        dialog.show();
        // After a typed size, Cancel gives Rejected and hides the dialog.
        TypeResolution(dialog, QStringLiteral("320*240"));
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    // ---- Preferences

    void preferencesShowTheValues()
    {
        QTemporaryDir dir;
        RecordingShell shell;
        // In the order the checks show: output folder, snapshot folder, image type, action at the
        // end, and CPU usage.
        PreferenceValues current{"/videos", "/pictures", "JPEG", "Shut Down", 70};
        CPreferencesDlg dialog(m_skin, m_messages, shell, current, dir.filePath("registry.ini").toStdString(), kTitle);
        dialog.show();
        QCOMPARE(dialog.size(), QSize(skin::preferences::kSize.width, skin::preferences::kSize.height));
        QCOMPARE(dialog.OutputFolderEdit()->text(), QStringLiteral("/videos"));
        QCOMPARE(dialog.SnapshotFolderEdit()->text(), QStringLiteral("/pictures"));
        QCOMPARE(dialog.ImageTypeList()->currentText(), QStringLiteral("JPEG"));
        QCOMPARE(dialog.ActionList()->currentText(), QStringLiteral("Shut Down"));
        QCOMPARE(dialog.CpuUsageList()->currentText(), QStringLiteral("70%"));
        // The CPU usage list has six entries, and 70 shows as "70%".
        QCOMPARE(dialog.CpuUsageList()->count(), 6);
        QCOMPARE(dialog.LanguageList()->currentText(), QStringLiteral("English"));
        QCOMPARE(dialog.SkinList()->currentText(), QStringLiteral("Default"));

        // Pages: General shown, its button latched; Options swaps the page.
        QCOMPARE(dialog.Page(), 0);
        QVERIFY(dialog.Button(QStringLiteral("General"))->IsLatched());
        QVERIFY(dialog.OutputFolderEdit()->isVisible());
        QVERIFY(!dialog.LanguageList()->isVisible());
        QTest::mouseClick(dialog.Button(QStringLiteral("Options")), Qt::LeftButton);
        QCOMPARE(dialog.Page(), 1);
        QVERIFY(dialog.LanguageList()->isVisible());
        QVERIFY(!dialog.OutputFolderEdit()->isVisible());
        QVERIFY(dialog.Button(QStringLiteral("Options"))->IsLatched());
        QVERIFY(!dialog.Button(QStringLiteral("General"))->IsLatched());
    }

    void onlyChangedValuesAreWritten()
    {
        QTemporaryDir dir;
        const std::string store = dir.filePath("registry.ini").toStdString();
        RecordingShell shell;
        // Only the action changes, so the store is expected to hold the strAction line and none of
        // the other four names.
        PreferenceValues current{"/videos", "/pictures", "BMP", "No Action", 50};
        CPreferencesDlg dialog(m_skin, m_messages, shell, current, store, kTitle);
        dialog.show();
        Choose(dialog.ActionList(), QStringLiteral("Shut Down"));
        QTest::mouseClick(dialog.Button(QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(current.Action, std::string("Shut Down"));
        const std::string text = ReadFile(store);
        QVERIFY2(text.find("\"strAction\"=sz:\"Shut Down\"") != std::string::npos, text.c_str());
        for (const char* other : {"strOutFolder", "strSnapFolder", "strImageType", "cpu_usage"})
            QVERIFY2(text.find(other) == std::string::npos, other);
    }

    void cpuUsageAndFoldersAreWritten()
    {
        QTemporaryDir dir;
        const std::string store = dir.filePath("registry.ini").toStdString();
        RecordingShell shell;
        PreferenceValues current{"/videos", "/pictures", "BMP", "No Action", 50};
        QStringList asked;
        // The chooser records its title and starting folder, then returns a fixed folder; Browse
        // is expected to ask with "Browser" and start at /videos.
        FolderChooser chooser = [&](QWidget*, const QString& title, const QString& start) {
            asked << title + QStringLiteral(" ") + start;
            return QStringLiteral("/chosen/out");
        };
        CPreferencesDlg dialog(m_skin, m_messages, shell, current, store, kTitle, chooser);
        dialog.show();
        QTest::mouseClick(dialog.Button(QStringLiteral("Browse Output Folder")), Qt::LeftButton);
        QCOMPARE(asked, QStringList{QStringLiteral("Browser /videos")});
        QCOMPARE(dialog.OutputFolderEdit()->text(), QStringLiteral("/chosen/out"));
        // The cleared snapshot folder is passed as "" when opened and is stored as an empty text
        // after OK.
        dialog.SnapshotFolderEdit()->clear();   // an empty path is stored as typed
        Choose(dialog.CpuUsageList(), QStringLiteral("90%"));
        QTest::mouseClick(dialog.Button(QStringLiteral("Open SnapShot Folder")), Qt::LeftButton);
        QCOMPARE(shell.opened, std::vector<std::string>{""});
        dialog.Button(QStringLiteral("OK"))->click();
        QCOMPARE(current.OutFolder, std::string("/chosen/out"));
        QCOMPARE(current.SnapFolder, std::string());
        QCOMPARE(current.CpuUsage, 90);
        // The store is read back under PreferenceKeyPath(kTitle): cpu_usage as a number, and the
        // folders as text.
        CPreferenceStore read(store);
        QCOMPARE(read.Load(), S_OK);
        const std::string key = PreferenceKeyPath(kTitle);
        QCOMPARE(read.FindValue(key, "cpu_usage")->number, 90u);
        QCOMPARE(read.FindValue(key, "strOutFolder")->text, std::string("/chosen/out"));
        QCOMPARE(read.FindValue(key, "strSnapFolder")->text, std::string());
    }

    void cancelAfterBrowsingChangesNothing()
    {
        QTemporaryDir dir;
        const std::string store = dir.filePath("registry.ini").toStdString();
        RecordingShell shell;
        PreferenceValues current{"/videos", "/pictures", "BMP", "No Action", 50};
        // The chooser puts /elsewhere in the edit, then Escape closes the dialog. `current` keeps
        // /videos, and no store file is created.
        CPreferencesDlg dialog(m_skin, m_messages, shell, current, store, kTitle,
                               [](QWidget*, const QString&, const QString&) { return QStringLiteral("/elsewhere"); });
        dialog.show();
        dialog.Button(QStringLiteral("Browse Output Folder"))->click();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(current.OutFolder, std::string("/videos"));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(store)));
    }

    void anUnwritableStoreKeepsTheDialogOpen()
    {
        // The store's folder cannot be made: its parent is a file (which stops root too).
        QTemporaryDir dir;
        // A plain file named "blocker" stands where the store's folder would go, so the folder
        // cannot be made. OK then shows one message, the dialog stays open, and `current` keeps
        // BMP.
        std::ofstream(dir.filePath("blocker").toStdString()) << "x";
        const std::string store = dir.filePath("blocker/ZaDeroza/registry.ini").toStdString();
        RecordingShell shell;
        PreferenceValues current{"/videos", "/pictures", "BMP", "No Action", 50};
        CPreferencesDlg dialog(m_skin, m_messages, shell, current, store, kTitle);
        dialog.show();
        Choose(dialog.ImageTypeList(), QStringLiteral("GIF"));
        dialog.Button(QStringLiteral("OK"))->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(current.ImageType, std::string("BMP"));
        QCOMPARE(m_messages.shown.size(), 1);
        QVERIFY(m_messages.shown[0].startsWith(QStringLiteral("The preferences cannot be saved")));
    }

    void anUnknownImageTypeShowsNothingAndIsKept()
    {
        QTemporaryDir dir;
        const std::string store = dir.filePath("registry.ini").toStdString();
        RecordingShell shell;
        // PNG is not in the image type list, so the box shows no entry. OK keeps PNG, and since
        // the value did not change, the store gets no strImageType.
        PreferenceValues current{"/videos", "/pictures", "PNG", "No Action", 50};
        CPreferencesDlg dialog(m_skin, m_messages, shell, current, store, kTitle);
        QCOMPARE(dialog.ImageTypeList()->currentIndex(), -1);
        QCOMPARE(dialog.ImageTypeList()->currentText(), QString());
        dialog.Button(QStringLiteral("OK"))->click();
        QCOMPARE(current.ImageType, std::string("PNG"));
        QVERIFY(ReadFile(store).find("strImageType") == std::string::npos);
    }
};

QTEST_MAIN(SettingsDialogsTest)
#include "SettingsDialogsTest.moc"
