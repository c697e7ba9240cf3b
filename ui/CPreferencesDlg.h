// CPreferencesDlg: edits the preference values (output and snapshot folders, snapshot image type,
// action after converting, CPU usage) on its General page and stores each changed value in the
// preference store on OK; the Options page shows the language and skin choices, which have one
// entry each and are not stored. When the store cannot be written the window says so and stays
// open, with the values in memory unchanged.
// Threads: user-interface thread only.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "profiles/Preferences.h"
#include "ui/CSkinDialog.h"

class CMyButton;
class IShellOpen;
class MessageBoxes;
class QComboBox;
class QLineEdit;
class SkinPictureView;

// Asks the user for a folder: (parent, title, start folder) -> the chosen folder or "".
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
// The platform's folder browser (QFileDialog), with an edit box for typing a path.
QString ChooseFolderWithDialog(QWidget* parent, const QString& title, const QString& start);

class CPreferencesDlg : public CSkinDialog {
    Q_OBJECT

public:
    // `current` is the program's values, changed on a successful OK. `messages` and `shell` are
    // borrowed; `chooseFolder` defaults to ChooseFolderWithDialog.
    CPreferencesDlg(const SkinFiles& skin, MessageBoxes& messages, IShellOpen& shell, PreferenceValues& current,
                    std::string storeFile, std::string appTitle, FolderChooser chooseFolder = {},
                    QWidget* owner = nullptr);

    int Page() const { return m_page; }
    void ShowPage(int page);

    // The controls, for the tests.
    QLineEdit* OutputFolderEdit() const { return m_outFolder; }
    QLineEdit* SnapshotFolderEdit() const { return m_snapFolder; }
    QLineEdit* NameTemplateEdit() const { return m_nameTemplate; }
    QComboBox* ImageTypeList() const { return m_imageType; }
    QComboBox* ActionList() const { return m_action; }
    QComboBox* CpuUsageList() const { return m_cpuUsage; }
    QComboBox* LanguageList() const { return m_language; }
    QComboBox* SkinList() const { return m_skinList; }
    CMyButton* Button(const QString& name) const;

private:
    void OnOk();
    void Browse(QLineEdit* edit);
    void Open(QLineEdit* edit);

    MessageBoxes& m_messages;
    IShellOpen& m_shell;
    PreferenceValues& m_current;
    std::string m_storeFile;
    std::string m_appTitle;
    FolderChooser m_chooseFolder;
    int m_page = -1;
    SkinPictureView* m_generalPage = nullptr;
    SkinPictureView* m_optionsPage = nullptr;
    QWidget* m_generalControls = nullptr;
    QWidget* m_optionsControls = nullptr;
    CMyButton* m_generalTab = nullptr;
    CMyButton* m_optionsTab = nullptr;
    QLineEdit* m_outFolder = nullptr;
    QLineEdit* m_snapFolder = nullptr;
    QLineEdit* m_nameTemplate = nullptr;
    QComboBox* m_imageType = nullptr;
    QComboBox* m_action = nullptr;
    QComboBox* m_cpuUsage = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_skinList = nullptr;
};
