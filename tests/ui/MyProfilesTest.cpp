// Profiles of one's own in the main window, offscreen: "Save as..." in the settings dialog with
// its name prompt, the My Profiles category of the pane (shown only with a profile in it),
// rename and delete there, and what a restart finds (the profile, the choice, its values).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/CZaDerozaDlg.h"
#include "app/ConversionCommands.h"
#include "app/ProfileChoice.h"
#include "graph/AudioOutput.h"
#include "graph/FilterRegistry.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/SettingIni.h"
#include "tests/ui/UiDoubles.h"
#include "tests/ui/UiTest.h"
#include "ui/BeautyCombobox.h"
#include "ui/CMyButton.h"
#include "ui/CNameDlg.h"
#include "ui/CSettingsDlg.h"

namespace {

// Runs `act` on the next modal window of type T once it is up (modal windows run their own loop).
template <typename T>
void WhenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(window);
        }
    });
    timer->start();
}

// Types `name` into the prompt and presses OK.
void Answer(CNameDlg* prompt, const QString& name)
{
    prompt->NameEdit()->clear();
    QTest::keyClicks(prompt->NameEdit(), name);
    QTest::mouseClick(prompt->OkButton(), Qt::LeftButton);
}

const PaneCategory* Category(const CStartPane& pane, int number)
{
    return pane.Model().FindCategory(number);
}

QList<int> Commands(const BeautyCombobox& selector, int category)
{
    QList<int> commands;
    if (const PaneCategory* found = Category(*selector.Pane(), category))
        for (const auto& page : found->pages)
            for (const PaneEntry& entry : page)
                commands << entry.command;
    return commands;
}

} // namespace

class MyProfilesTest : public QObject {
    Q_OBJECT

private:
    SkinFiles m_skin = uitest::BuildSkin();
    FilterRegistry m_registry;
    uitest::RecordingMessages m_messages;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CZaDerozaDlg> m_window;

    QString OwnFile() const { return m_dir->path() + QStringLiteral("/ZaDeroza/MyProfiles.xml"); }

    CZaDerozaDlg& Open()
    {
        m_window.reset();
        ProgramFiles files;
        files.dataFolders = {std::string(ZDR_BIN_DIR)};
        files.preferenceStore = (m_dir->path() + QStringLiteral("/registry.ini")).toStdString();
        files.settingIni = (m_dir->path() + QStringLiteral("/setting.ini")).toStdString();
        files.userProfiles = OwnFile().toStdString();
        m_window = std::make_unique<CZaDerozaDlg>(m_skin, files, m_messages, m_registry,
                                                  std::make_shared<CClockOnlyAudioOutput>());
        m_window->show();
        return *m_window;
    }
    // Closes the window as the user does (the choice is saved) and opens it again.
    CZaDerozaDlg& Restart()
    {
        m_window->close();
        return Open();
    }

    // Settings, Quality at `quality`, then "Save as..." under `name`.
    void SaveAs(CZaDerozaDlg& w, const QString& quality, const QString& name)
    {
        bool prompted = false;
        WhenModal<CSettingsDlg>([&](CSettingsDlg* dialog) {
            QVERIFY(dialog->SaveAsButton()->isVisible());
            dialog->DropDown(QStringLiteral("Quality"))->setCurrentText(quality);
            WhenModal<CNameDlg>([&](CNameDlg* prompt) {
                prompted = true;
                QCOMPARE(prompt->NameEdit()->text(), QStringLiteral("My H.265/HEVC MKV (DVD picture, RF 22)"));
                Answer(prompt, name);
            });
            QTest::mouseClick(dialog->SaveAsButton(), Qt::LeftButton);
        });
        w.onSettings();
        QVERIFY(prompted);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_messages = uitest::RecordingMessages{};
        qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
        qputenv("HOME", m_dir->path().toLocal8Bit());
    }
    void cleanup() { m_window.reset(); }

    void saveAsKeepsTheChangedProfileInMyProfilesAcrossARestart()
    {
        CZaDerozaDlg& w = Open();
        BeautyCombobox& selector = *w.ProfileSelector();
        QVERIFY(!Category(*selector.Pane(), kUserCategory));   // none of one's own yet
        w.OnCommand(32941);   // H.265/HEVC MKV (DVD picture, RF 22)
        SaveAs(w, QStringLiteral("RF 26"), QStringLiteral("  My HEVC "));
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('|'))));
        QCOMPARE(w.Profiles().Current().Index, kFirstUserProfileIndex);
        QCOMPARE(FieldText(w.Profiles().Current().ProfileName), std::string("My HEVC"));
        QCOMPARE(w.Profiles().Current().Quality, 26);
        QCOMPARE(Commands(selector, kUserCategory), QList<int>{kFirstUserCommand});
        QCOMPARE(selector.ChosenCategory(), kUserCategory);
        QCOMPARE(selector.FaceText(), QStringLiteral("My HEVC(*.mkv)"));
        QVERIFY(Category(*selector.Pane(), kUserCategory)->editable);
        QVERIFY(QFile::exists(OwnFile()));
        // The HEVC profile keeps the title's own picture: its wishes went with it.
        QVERIFY(w.Conversion().Wishes().anamorphic);
        QVERIFY(w.Conversion().Wishes().sourceFrameRate);

        // Another name is refused until it is free; the prompt says why and stays open.
        w.OnCommand(32806);
        QVERIFY(!w.Conversion().Wishes().anamorphic);
        WhenModal<CSettingsDlg>([&](CSettingsDlg* dialog) {
            WhenModal<CNameDlg>([&](CNameDlg* prompt) {
                Answer(prompt, QStringLiteral("my hevc"));
                QVERIFY(prompt->isVisible());
                Answer(prompt, QString());
                QVERIFY(prompt->isVisible());
                QTest::mouseClick(prompt->CancelButton(), Qt::LeftButton);
            });
            QTest::mouseClick(dialog->SaveAsButton(), Qt::LeftButton);
            QVERIFY(dialog->isVisible());   // a cancelled prompt leaves the dialog open
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        });
        w.onSettings();
        QCOMPARE(m_messages.shown, (QStringList{QStringLiteral("\"my hevc\" is the name of another profile of yours: "
                                                               "choose another name."),
                                                QStringLiteral("The profile needs a name.")}));
        QCOMPARE(w.Profiles().Current().Index, 5);
        QCOMPARE(Commands(selector, kUserCategory), QList<int>{kFirstUserCommand});

        // Chosen again and restarted: the profile, its values and the choice are there.
        w.OnCommand(kFirstUserCommand);
        QCOMPARE(selector.ChosenCategory(), kUserCategory);
        CZaDerozaDlg& again = Restart();
        QCOMPARE(ReadSettingIni((m_dir->path() + QStringLiteral("/setting.ini")).toStdString()).subId, kFirstUserCommand);
        QCOMPARE(again.Profiles().Current().Index, kFirstUserProfileIndex);
        QCOMPARE(again.Profiles().Current().Quality, 26);
        QCOMPARE(std::string(again.Profiles().Current().VideoCodecName), std::string("libx265"));
        QCOMPARE(again.ProfileSelector()->FaceText(), QStringLiteral("My HEVC(*.mkv)"));
        QCOMPARE(Commands(*again.ProfileSelector(), kUserCategory), QList<int>{kFirstUserCommand});
        QVERIFY(again.Conversion().Wishes().anamorphic);
        // Default in the settings dialog goes back to the values it was saved with.
        WhenModal<CSettingsDlg>([&](CSettingsDlg* dialog) {
            dialog->DropDown(QStringLiteral("Quality"))->setCurrentText(QStringLiteral("RF 18"));
            QTest::mouseClick(dialog->DefaultButton(), Qt::LeftButton);
            QCOMPARE(dialog->DropDown(QStringLiteral("Quality"))->currentText(), QStringLiteral("RF 26"));
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        again.onSettings();
        QCOMPARE(again.Profiles().Current().Quality, 26);
        QVERIFY2(m_messages.shown.size() == 2, qPrintable(m_messages.shown.join(QLatin1Char('|'))));
    }

    void renameAndDeleteInThePane()
    {
        CZaDerozaDlg& w = Open();
        w.OnCommand(32941);
        SaveAs(w, QStringLiteral("RF 24"), QStringLiteral("My HEVC"));
        w.OnCommand(32941);
        SaveAs(w, QStringLiteral("RF 28"), QStringLiteral("Small HEVC"));
        BeautyCombobox& selector = *w.ProfileSelector();
        QCOMPARE(Commands(selector, kUserCategory), (QList<int>{kFirstUserCommand, kFirstUserCommand + 1}));
        CStartPane& pane = *selector.Pane();

        // Rename the first through its row in the pane.
        selector.OpenPane();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(pane.Model().CurrentCategory(), kUserCategory);   // the chosen one's category
        WhenModal<CNameDlg>([&](CNameDlg* prompt) {
            QCOMPARE(prompt->NameEdit()->text(), QStringLiteral("My HEVC"));
            Answer(prompt, QStringLiteral("Film HEVC"));
        });
        QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.RenameRect(0).center());
        QTRY_COMPARE(FieldText(w.Profiles().OwnProfiles().Profiles()[0].profile.ProfileName), std::string("Film HEVC"));
        FormatProfile renamed{};
        QVERIFY(w.Profiles().Profiles().FindProfile(kFirstUserProfileIndex, renamed));
        QCOMPARE(FieldText(renamed.ProfileName), std::string("Film HEVC"));
        QVERIFY(QString::fromStdString(Category(pane, kUserCategory)->pages[0][0].text)
                    .startsWith(QStringLiteral("Film HEVC(*.mkv)/n")));
        QCOMPARE(selector.FaceText(), QStringLiteral("Small HEVC(*.mkv)"));   // the current one is the second

        // Delete asks first: answered no, nothing goes.
        m_messages.answer = false;
        selector.OpenPane();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.DeleteRect(1).center());
        QTRY_COMPARE(m_messages.asked.size(), qsizetype(1));
        QCOMPARE(m_messages.asked[0], QStringLiteral("Delete the profile \"Small HEVC\"?\nIt goes from My Profiles for "
                                                     "good; files converted with it stay."));
        QCOMPARE(w.Profiles().OwnProfiles().Profiles().size(), size_t(2));
        // Answered yes: the current profile goes; the choice is what nothing saved gives.
        m_messages.answer = true;
        selector.OpenPane();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.DeleteRect(1).center());
        QTRY_COMPARE(w.Profiles().OwnProfiles().Profiles().size(), size_t(1));
        QCOMPARE(w.Profiles().Current().Index, 0);
        QCOMPARE(selector.ChosenCommand(), 32801);
        QCOMPARE(Commands(selector, kUserCategory), QList<int>{kFirstUserCommand});
        // The last one going, the category goes.
        w.OnCommand(kFirstUserCommand);
        selector.OpenPane();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.DeleteRect(0).center());
        QTRY_VERIFY(!Category(pane, kUserCategory));
        QCOMPARE(w.Profiles().Current().Index, 0);
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('|'))));

        // A choice saved for a deleted profile restores as nothing saved.
        w.OnCommand(32941);
        SaveAs(w, QStringLiteral("RF 24"), QStringLiteral("Gone soon"));
        const int gone = w.ProfileSelector()->ChosenCommand();
        QCOMPARE(gone, kFirstUserCommand + 2);   // numbers are not given again
        w.close();
        QFile::remove(OwnFile());
        CZaDerozaDlg& again = Open();
        QCOMPARE(again.Profiles().Current().Index, 0);
        QVERIFY(!Category(*again.ProfileSelector()->Pane(), kUserCategory));
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('|'))));
    }

    void aDamagedFileIsSaidAndTheCatalogueWorks()
    {
        QDir().mkpath(m_dir->path() + QStringLiteral("/ZaDeroza"));
        QFile file(OwnFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<MyProfiles><Profile><ProfileName value=\"half");
        file.close();
        QVERIFY(WriteSettingIni((m_dir->path() + QStringLiteral("/setting.ini")).toStdString(),
                                ProfileSelection{kUserCategory, kFirstUserCommand}));
        CZaDerozaDlg& w = Open();
        QCOMPARE(m_messages.shown.size(), qsizetype(1));
        QVERIFY2(m_messages.shown[0].startsWith(QStringLiteral("Your profiles cannot be read\n") + OwnFile() +
                                                QStringLiteral(": it is not a well-formed XML document.")),
                 qPrintable(m_messages.shown[0]));
        QCOMPARE(w.Profiles().Current().Index, 0);
        QVERIFY(!Category(*w.ProfileSelector()->Pane(), kUserCategory));
        w.OnCommand(32806);
        QCOMPARE(w.Profiles().Current().Index, 5);
        // Saving one starts the file again and keeps the damaged one beside it.
        w.OnCommand(32941);
        SaveAs(w, QStringLiteral("RF 24"), QStringLiteral("Fresh"));
        QVERIFY(QFile::exists(OwnFile() + QStringLiteral(".bad")));
        QCOMPARE(Commands(*w.ProfileSelector(), kUserCategory), QList<int>{kFirstUserCommand});
    }
};

QTEST_MAIN(MyProfilesTest)
#include "MyProfilesTest.moc"
