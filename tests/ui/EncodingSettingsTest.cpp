// The settings dialog's Encoding group (Quality and Speed) for the profiles at constant quality,
// and its absence for the catalogue's other profiles; the clip editor of a copy profile.
#include <QComboBox>
#include <QStandardPaths>
#include <QTest>

#include "profiles/ProfileLookup.h"
#include "tests/ui/UiDoubles.h"
#include "tests/ui/UiTest.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CSettingsDlg.h"
#include "ui/model/SkinLayout.h"

// Opens the settings dialog on chosen catalogue profiles, using a skin built once per test object.
// Constant quality profiles are expected to enlarge the dialog to kEncodingSize and push OK down
// by kEncodingShift; other profiles keep kSize.
class EncodingSettingsTest : public QObject {
    Q_OBJECT

private:
    SkinFiles m_skin = uitest::BuildSkin();
    ProfileList m_profiles;
    // Records every message the dialog shows; tests expect it to stay empty.
    uitest::RecordingMessages m_messages;

    // Finds a catalogue profile by its name. qFatal aborts the run if it is missing, since every
    // later check depends on that profile.
    FormatProfile Named(const char* name)
    {
        // Value-initialised so no field is left unset before the lookup fills it.
        FormatProfile p{};
        if (!FindProfileByIndexOrName(m_profiles, name, p))
            qFatal("no profile %s", name);
        return p;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The catalogue is read from the build's binary folder once, for all tests.
        QVERIFY(LoadProfiles(std::string(ZDR_BIN_DIR), m_profiles));
    }

    void constantQualityProfilesShowQualityAndSpeed()
    {
        using namespace skin::settings;
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, Named("H.265/HEVC MKV (DVD picture, RF 22)"), {});
        dialog.show();
        QCOMPARE(dialog.size(), QSize(kEncodingSize.width, kEncodingSize.height));
        QComboBox* quality = dialog.DropDown(QStringLiteral("Quality"));
        QComboBox* speed = dialog.DropDown(QStringLiteral("Speed"));
        QVERIFY(quality && speed);
        QCOMPARE(quality->currentText(), QStringLiteral("RF 22"));
        QCOMPARE(quality->itemText(0), QStringLiteral("RF 18"));
        QCOMPARE(quality->itemText(quality->count() - 1), QStringLiteral("Bitrate instead"));
        QCOMPARE(speed->currentText(), QStringLiteral("medium"));
        // The Quality row sits kRowTop below the group's header, which starts at kEncodingGroup.y.
        QCOMPARE(quality->geometry().top(), kEncodingGroup.y + kGroupHeaderHeight + kRowTop);
        // The buttons sit below the Encoding group; the bit rate plays no part at a quality.
        QCOMPARE(dialog.OkButton()->pos(), QPoint(kOk.x, kOk.y + kEncodingShift));
        // A quality profile makes the bit rate irrelevant, so the dialog disables its drop-down.
        QVERIFY(!dialog.DropDown(QStringLiteral("Video Bitrate"))->isEnabled());
        // The title's own picture: shape and frame rate kept, not to be changed here.
        QVERIFY(dialog.AnamorphicCheck()->isChecked());
        QVERIFY(!dialog.AnamorphicCheck()->isEnabled());
        QCOMPARE(dialog.DropDown(QStringLiteral("Frame Rate"))->currentText(), QStringLiteral("Same as source"));
        QVERIFY(!dialog.DropDown(QStringLiteral("Frame Rate"))->isEnabled());

        // The Encoding group's panel is painted under its controls (a pixel probe beside the label).
        const QImage shot = dialog.grab().toImage();
        // One probe 6 px inside the group and one 8 px left of it, at the same height. Different
        // colours show the panel is painted.
        const QColor panel = shot.pixelColor(kEncodingGroup.x + 6, kEncodingGroup.y + kGroupHeaderHeight + 20);
        const QColor frame = shot.pixelColor(kEncodingGroup.x - 8, kEncodingGroup.y + kGroupHeaderHeight + 20);
        QVERIFY2(panel != frame, qPrintable(panel.name() + " " + frame.name()));

        // Chosen by text; findText returns -1 for a missing item, which would leave no current
        // item.
        quality->setCurrentIndex(quality->findText(QStringLiteral("RF 26")));
        speed->setCurrentIndex(speed->findText(QStringLiteral("slow")));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QVERIFY(m_messages.shown.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // "RF 26" is stored as the number 26, and the Speed choice is stored as the preset's text.
        QCOMPARE(dialog.Profile().Quality, 26);
        QCOMPARE(QString::fromStdString(FieldText(dialog.Profile().Preset)), QStringLiteral("slow"));
        QVERIFY(dialog.Wishes().anamorphic);
        QVERIFY(dialog.Wishes().sourceFrameRate);
    }

    void bitrateInsteadTurnsTheBitRateOn()
    {
        CSettingsDlg dialog(m_skin, m_profiles, m_messages, Named("AV1 MKV (DVD picture, CRF 30)"), {});
        dialog.show();
        QComboBox* quality = dialog.DropDown(QStringLiteral("Quality"));
        QCOMPARE(quality->currentText(), QStringLiteral("CRF 30"));
        QCOMPARE(dialog.DropDown(QStringLiteral("Speed"))->currentText(), QStringLiteral("8"));
        // The last item is "Bitrate instead", as checked in the test above.
        quality->setCurrentIndex(quality->count() - 1);
        QVERIFY(dialog.DropDown(QStringLiteral("Video Bitrate"))->isEnabled());
        dialog.OkButton()->click();
        // Quality 0 is what makes IsConstantQuality false for the accepted profile.
        QCOMPARE(dialog.Profile().Quality, 0);
        QVERIFY(!IsConstantQuality(dialog.Profile()));
    }

    void catalogueProfilesHaveNoEncodingGroup()
    {
        // Catalogue indices, each opened in its own unshown dialog; size and OK position must
        // match the plain layout.
        for (int index : {0, 5, 11, 17, 27}) {
            FormatProfile p{};
            QVERIFY(m_profiles.FindProfile(index, p));
            CSettingsDlg dialog(m_skin, m_profiles, m_messages, p, {});
            QCOMPARE(dialog.size(), QSize(skin::settings::kSize.width, skin::settings::kSize.height));
            QVERIFY(!dialog.DropDown(QStringLiteral("Quality")));
            QVERIFY(!dialog.DropDown(QStringLiteral("Speed")));
            QCOMPARE(dialog.OkButton()->pos(), QPoint(skin::settings::kOk.x, skin::settings::kOk.y));
        }
    }
};

QTEST_MAIN(EncodingSettingsTest)
#include "EncodingSettingsTest.moc"
