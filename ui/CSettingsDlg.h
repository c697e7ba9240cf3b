// CSettingsDlg: changes the encoding values of a copy of the current profile within the choices
// the profile offers (picture size, video encoder, frame rate and bit rate; sample rate, audio
// encoder, channels and bit rate), and two wishes beyond the profile: the title's own frame
// rate ("Same as source" in the frame-rate list) and, for MKV, MP4 and MOV, keeping the
// picture's own shape. The caller takes Profile() and Wishes() back after OK.
//
// What it shows and how OK checks and stores are in profiles/SettingsChoices; this window only
// puts them into its drop-downs and shows the messages.
//
// "Save as..." (shown when the caller gives a SaveAs) checks the values as OK does, asks for a
// name in the name prompt and has the caller store the changed profile under it as a profile of
// one's own; the stored profile is then the dialog's, and the dialog closes as with OK.
// Threads: user-interface thread only.
#pragma once

#include <QHash>

#include <functional>

#include "profiles/FormatProfile.h"
#include "profiles/ProfileList.h"
#include "profiles/SettingsChoices.h"
#include "ui/CSkinDialog.h"

class CMyButton;
class CMyCheckBox;
class MessageBoxes;
class QComboBox;

class CSettingsDlg : public CSkinDialog {
    Q_OBJECT

public:
    struct SaveAs {
        // Why a name cannot be taken ("": it can).
        std::function<QString(const QString& name)> check;
        // Stores `profile` with `wishes` under `name`; `profile` becomes the stored one (its new
        // Index and name). False with `why` when it cannot.
        std::function<bool(const QString& name, FormatProfile& profile, const SettingsWishes& wishes, QString* why)>
            save;
    };

    // `profiles` (for Default) and `messages` are borrowed and must outlive the window.
    CSettingsDlg(const SkinFiles& skin, const ProfileList& profiles, MessageBoxes& messages, const FormatProfile& profile,
                 const SettingsWishes& wishes, QWidget* owner = nullptr);
    ~CSettingsDlg() override;

    const FormatProfile& Profile() const { return m_profile; }
    const SettingsWishes& Wishes() const { return m_wishes; }
    // Shows "Save as..." and what it does.
    void SetSaveAs(SaveAs saveAs);
    // True after the dialog closed through "Save as...".
    bool SavedAs() const { return m_savedAs; }

    // The controls, for the tests: "Resolution", "Video Encoder", "Frame Rate", "Video Bitrate",
    // "Sample Rate", "Audio Encoder", "Channels", "Audio Bitrate", and for a profile at
    // constant quality "Quality" and "Speed" (null otherwise).
    QComboBox* DropDown(const QString& name) const;
    CMyCheckBox* AnamorphicCheck() const { return m_anamorphic; }
    CMyButton* OkButton() const { return m_ok; }
    CMyButton* DefaultButton() const { return m_default; }
    CMyButton* CancelButton() const { return m_cancel; }
    CMyButton* SaveAsButton() const { return m_saveAsButton; }

private:
    void ShowValues();
    void OnOk();
    void OnDefault();
    void OnSaveAs();
    // The controls' choices stored into `profile` and `wishes` as OK does; false after showing
    // the message of a choice that cannot be stored.
    bool StoreShown(FormatProfile& profile, SettingsWishes& wishes);

    const ProfileList& m_profiles;
    MessageBoxes& m_messages;
    FormatProfile m_profile;
    SettingsWishes m_wishes;
    QComboBox* m_resolution = nullptr;
    QComboBox* m_videoCodec = nullptr;
    QComboBox* m_frameRate = nullptr;
    QComboBox* m_videoBitRate = nullptr;
    QComboBox* m_sampleRate = nullptr;
    QComboBox* m_audioCodec = nullptr;
    QComboBox* m_channels = nullptr;
    QComboBox* m_audioBitRate = nullptr;
    CMyCheckBox* m_anamorphic = nullptr;
    QComboBox* m_deinterlace = nullptr;
    QComboBox* m_detelecine = nullptr;
    QComboBox* m_quality = nullptr;   // only for a profile with a Quality or Speed list
    QComboBox* m_speed = nullptr;
    CMyButton* m_ok = nullptr;
    CMyButton* m_default = nullptr;
    CMyButton* m_cancel = nullptr;
    CMyButton* m_saveAsButton = nullptr;
    SaveAs m_saveAs;
    bool m_savedAs = false;
    QHash<QWidget*, QString> m_helpTexts;   // what the help says while a control has the focus
    QMetaObject::Connection m_focusFollower;
};
