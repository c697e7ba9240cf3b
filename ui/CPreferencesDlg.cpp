/*
 * Builds the two-page preferences dialog over a skin background. Each page is a picture view with
 * a transparent layer of controls above it. The General page holds two folder rows, the image
 * type, the action after converting and the CPU usage; the Options page holds language, skin and
 * the output name template. The tab buttons call ShowPage to swap the visible view and layer. OK
 * merges the controls into a copy of m_current, stores it in m_storeFile and accepts only when
 * storing succeeds.
 */
#include "ui/CPreferencesDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

#include "convert/ConversionRun.h"
#include "profiles/PreferenceChoices.h"
#include "ui/CMyButton.h"
#include "ui/CMyStatic.h"
#include "ui/MessageBoxes.h"
#include "ui/SkinForms.h"
#include "ui/SkinPictureView.h"
#include "ui/model/SkinLayout.h"

namespace {

using namespace skin::preferences;

// Turns a skin layout point into a QPoint.
QPoint P(const skin::Point& p)
{
    return QPoint(p.x, p.y);
}

// Places in a page's own coordinates (the page widgets sit at kPage).
int RowY(int row)
{
    // Centres a control of kControlHeight inside its row. For example, with a row height of 30 and
    // a control height of 22, row 2 starts at 60 + 4 = 64.
    return row * kRowHeight + (kRowHeight - kControlHeight) / 2;
}

} // namespace

// The default folder chooser: the platform's folder dialog, showing folders only; it returns an
// empty string on cancel.
QString ChooseFolderWithDialog(QWidget* parent, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

CPreferencesDlg::CPreferencesDlg(const SkinFiles& skin, MessageBoxes& messages, IShellOpen& shell,
                                 PreferenceValues& current, std::string storeFile, std::string appTitle,
                                 FolderChooser chooseFolder, QWidget* owner)
    : CSkinDialog(skin, owner),
      m_messages(messages),
      m_shell(shell),
      m_current(current),
      m_storeFile(std::move(storeFile)),
      m_appTitle(std::move(appTitle)),
      m_chooseFolder(chooseFolder ? std::move(chooseFolder) : FolderChooser(ChooseFolderWithDialog))
{
    setWindowTitle(QStringLiteral("Preferences"));
    setAccessibleName(QStringLiteral("Preferences"));
    SetBackground(QStringLiteral("ProferencesDlg.png"));
    AddTitle(QStringLiteral("Preferences"), QRect(kTitleText.x, kTitleText.y, kTitleText.width, kTitleText.height));

    // The page pictures and, above each, a transparent layer holding its controls.
    auto page = [this, &skin](const QString& picture, SkinPictureView*& view, QWidget*& layer) {
        view = new SkinPictureView(this);
        view->move(P(kPage));
        view->SetPicture(skin.Path(picture));
        view->resize(kPageSize.width, kPageSize.height);
        layer = new QWidget(this);
        layer->setGeometry(kPage.x, kPage.y, kPageSize.width, kPageSize.height);
    };
    page(QStringLiteral("generalbk.png"), m_generalPage, m_generalControls);
    page(QStringLiteral("optionsbk.png"), m_optionsPage, m_optionsControls);

    // Captions use the bold skin font; other labels keep the normal font in the softer ink colour.
    auto text = [](QWidget* layer, const QString& t, int x, int width, int row, bool caption) {
        auto* label = new CMyStatic(t, layer);
        label->setGeometry(x, RowY(row), width, kControlHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (caption)
            label->setFont(SkinFont(skin::kFontPixelSize, QFont::DemiBold));
        else
            label->SetTextColor(SkinColor(skin::color::kInkSoft));
        return label;
    };
    // The drop-down's entries come straight from the given strings, in order, so index i is
    // entries[i].
    auto dropDown = [&skin](QWidget* layer, const QString& name, int row, const std::vector<std::string>& entries) {
        auto* box = new QComboBox(layer);
        box->setGeometry(kControlX, RowY(row), kControlWidth, kControlHeight);
        box->setAccessibleName(name);
        box->setObjectName(name);
        for (const std::string& entry : entries)
            box->addItem(QString::fromStdString(entry));
        StyleDropDown(box, skin);
        return box;
    };
    // Each folder row is a label, an edit box starting at its beginning with the full path as
    // tooltip, and Browse and Open buttons to the right.
    auto folderRow = [&](const QString& label, const QString& name, int row, const QString& folder) {
        CMyStatic* l = text(m_generalControls, label, kLabelX, kLabelWidth, row, false);
        auto* edit = new QLineEdit(folder, m_generalControls);
        edit->setGeometry(kControlX, RowY(row), kEditWidth, kControlHeight);
        edit->setAccessibleName(name);
        edit->setObjectName(name);
        edit->setCursorPosition(0);
        edit->setToolTip(folder);
        StyleEdit(edit);
        l->setBuddy(edit);
        // The icon buttons are centred on the row. For example, a 22-pixel control and an 18-pixel
        // button give an offset of 2.
        const int buttonY = RowY(row) + (kControlHeight - skin::kIconButton.height) / 2;
        auto* browse = new CMyButton(QStringLiteral("Browse ") + label, m_generalControls);
        browse->SetImage(skin.Path(QStringLiteral("browse2.png")), kBrowseX, buttonY);
        browse->setToolTip(QStringLiteral("Choose the folder"));
        auto* open = new CMyButton(QStringLiteral("Open ") + label, m_generalControls);
        open->SetImage(skin.Path(QStringLiteral("open2.png")), kOpenX, buttonY);
        open->setToolTip(QStringLiteral("Open the folder"));
        // Each lambda holds its own row's edit box, so each row's Browse and Open buttons act only
        // on that row's folder.
        connect(browse, &QAbstractButton::clicked, this, [this, edit] { Browse(edit); });
        connect(open, &QAbstractButton::clicked, this, [this, edit] { Open(edit); });
        return edit;
    };

    // General page: OutPut (the two folders and the image type), Converting Done, CPU Usage.
    text(m_generalControls, QStringLiteral("Output"), kCaptionX, kCaptionWidth, 0, true);
    // The accessible and object names match the label, which is how the edit box can be found by
    // name.
    m_outFolder = folderRow(QStringLiteral("Output Folder"), QStringLiteral("Output Folder"), 0,
                            QString::fromStdString(m_current.OutFolder));
    m_snapFolder = folderRow(QStringLiteral("SnapShot Folder"), QStringLiteral("SnapShot Folder"), 1,
                             QString::fromStdString(m_current.SnapFolder));
    text(m_generalControls, QStringLiteral("Image Type"), kLabelX, kLabelWidth, 2, false);
    m_imageType = dropDown(m_generalControls, QStringLiteral("Image Type"), 2, ImageTypeChoices());
    text(m_generalControls, QStringLiteral("Converting Done"), kCaptionX, kCaptionWidth, 3, true);
    text(m_generalControls, QStringLiteral("Action"), kLabelX, kLabelWidth, 3, false);
    m_action = dropDown(m_generalControls, QStringLiteral("Action"), 3, ActionChoices());
    text(m_generalControls, QStringLiteral("CPU Usage"), kCaptionX, kCaptionWidth, 4, true);
    text(m_generalControls, QStringLiteral("Max Usage"), kLabelX, kLabelWidth, 4, false);
    m_cpuUsage = dropDown(m_generalControls, QStringLiteral("Max Usage"), 4, CpuUsageChoices());
    m_cpuUsage->setToolTip(QStringLiteral("How much of the processor a conversion may use"));
    auto* cpuHint = text(m_generalControls, QStringLiteral("100% is fastest; lower keeps the computer responsive"),
                         kLabelX, kPageSize.width - kLabelX - 8, 4, false);
    cpuHint->setObjectName(QStringLiteral("cpuHint"));
    cpuHint->setFont(SkinFont(11));
    // The hint sits just under the row's drop-down in 14 pixels of height, between two rows.
    cpuHint->move(kLabelX, RowY(4) + kControlHeight + 1);
    cpuHint->resize(cpuHint->width(), 14);

    // The stored values are turned into drop-down indexes. This can only happen after the boxes
    // are filled, since an index needs its entry.
    const PreferenceSelection selection = SelectPreferences(m_current);
    m_imageType->setCurrentIndex(selection.imageType);
    m_action->setCurrentIndex(selection.action);
    m_cpuUsage->setCurrentIndex(selection.cpuUsage);

    // Options page: Language and Skin, one entry each.
    text(m_optionsControls, QStringLiteral("Language"), kCaptionX, kCaptionWidth, 0, true);
    text(m_optionsControls, QStringLiteral("Change Language"), kLabelX, kLabelWidth, 0, false);
    // Language and skin offer a single entry each, so index 0 is always their selection.
    m_language = dropDown(m_optionsControls, QStringLiteral("Change Language"), 0, {kLanguageChoice});
    text(m_optionsControls, QStringLiteral("Skin"), kCaptionX, kCaptionWidth, 1, true);
    text(m_optionsControls, QStringLiteral("Change Skin"), kLabelX, kLabelWidth, 1, false);
    m_skinList = dropDown(m_optionsControls, QStringLiteral("Change Skin"), 1, {kSkinChoice});
    m_language->setCurrentIndex(0);
    m_skinList->setCurrentIndex(0);

    // Output names: the template of the files a queue writes.
    text(m_optionsControls, QStringLiteral("Output Names"), kCaptionX, kCaptionWidth, 2, true);
    text(m_optionsControls, QStringLiteral("Name Template"), kLabelX, kLabelWidth, 2, false);
    // The template box starts with the stored template; the placeholders it accepts are listed in
    // its tooltip and the hint below.
    m_nameTemplate = new QLineEdit(QString::fromStdString(m_current.NameTemplate), m_optionsControls);
    m_nameTemplate->setGeometry(kControlX, RowY(2), kControlWidth, kControlHeight);
    m_nameTemplate->setAccessibleName(QStringLiteral("Name Template"));
    m_nameTemplate->setObjectName(QStringLiteral("Name Template"));
    m_nameTemplate->setToolTip(QStringLiteral("{disc} {title} {n} {lang} {profile} {date}"));
    StyleEdit(m_nameTemplate);
    auto* nameHint = text(m_optionsControls, QStringLiteral("{disc} {title} {n} {lang} {profile} {date}"), kLabelX,
                          kPageSize.width - kLabelX - 8, 2, false);
    nameHint->setFont(SkinFont(11));
    nameHint->move(kLabelX, RowY(2) + kControlHeight + 1);
    nameHint->resize(nameHint->width(), 14);

    // The tab buttons are latched by ShowPage to show which page is open.
    m_generalTab = AddButton(QStringLiteral("general.png"), P(kGeneralTab), QStringLiteral("General"));
    m_optionsTab = AddButton(QStringLiteral("options.png"), P(kOptionsTab), QStringLiteral("Options"));
    connect(m_generalTab, &QAbstractButton::clicked, this, [this] { ShowPage(0); });
    connect(m_optionsTab, &QAbstractButton::clicked, this, [this] { ShowPage(1); });

    auto* ok = AddButton(QStringLiteral("ok2.png"), P(kOk), QStringLiteral("OK"));
    auto* cancel = AddButton(QStringLiteral("cancel.png"), P(kCancel), QStringLiteral("Cancel"));
    auto* close = AddButton(QStringLiteral("close.png"), P(kClose), QStringLiteral("Close"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(ok, &QAbstractButton::clicked, this, &CPreferencesDlg::OnOk);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    SetDefaultButton(ok);

    // The dialog opens on the General page with focus in the output folder box.
    ShowPage(0);
    m_outFolder->setFocus();
}

CMyButton* CPreferencesDlg::Button(const QString& name) const
{
    // Returns the first descendant CMyButton whose accessible name matches, or nullptr when none
    // does.
    for (auto* button : findChildren<CMyButton*>()) {
        if (button->accessibleName() == name)
            return button;
    }
    return nullptr;
}

void CPreferencesDlg::ShowPage(int page)
{
    // Choosing the page already shown changes nothing.
    if (page == m_page)
        return;
    m_page = page;
    // The picture and its control layer are shown and hidden together so no controls float over
    // the wrong page.
    m_generalPage->setVisible(page == 0);
    m_generalControls->setVisible(page == 0);
    m_optionsPage->setVisible(page == 1);
    m_optionsControls->setVisible(page == 1);
    m_generalTab->SetLatched(page == 0);
    m_optionsTab->SetLatched(page == 1);
}

void CPreferencesDlg::Browse(QLineEdit* edit)
{
    // The chooser starts at the folder the box holds now; an empty answer (a cancelled choice)
    // leaves the box as it was.
    const QString chosen = m_chooseFolder(this, QStringLiteral("Browser"), edit->text());
    if (chosen.isEmpty())
        return;
    edit->setText(chosen);
    edit->setToolTip(chosen);
}

void CPreferencesDlg::Open(QLineEdit* edit)
{
    // The folder is opened as currently typed, even before OK has stored it.
    m_shell.OpenFolder(edit->text().toStdString());
}

void CPreferencesDlg::OnOk()
{
    // The drop-downs contribute their entry texts, not their indexes, and EditedPreferences builds
    // the result from m_current and these texts.
    PreferenceValues edited =
        EditedPreferences(m_current, m_outFolder->text().toStdString(), m_snapFolder->text().toStdString(),
                          m_imageType->currentText().toStdString(), m_action->currentText().toStdString(),
                          m_cpuUsage->currentText().toStdString());
    // A template that is empty after trimming becomes "{title}".
    edited.NameTemplate = m_nameTemplate->text().trimmed().isEmpty() ? std::string("{title}")
                                                                      : m_nameTemplate->text().trimmed().toStdString();
    // When storing fails, the dialog stays open with the edits and the message names the store
    // file.
    if (Failed(StorePreferences(m_storeFile, m_appTitle, m_current, edited))) {
        m_messages.Show(this, QStringLiteral("The preferences cannot be saved in %1.")
                                  .arg(QString::fromStdString(m_storeFile)));
        return;
    }
    accept();
}
