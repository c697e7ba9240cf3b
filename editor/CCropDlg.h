// CCropDlg: the clip editor. For one title-list entry the user sets the part of the title to
// convert (trim), the part of the picture to keep and how it fills the output frame (crop and
// zoom), brightness, saturation, the colour angle (hue), and the volume. While
// it is open it plays the entry in two panes: the source as decoded with the crop frame over
// it (dragged with the mouse through a CropTracker), and the result exactly as the conversion
// will write it (cropped, zoomed into the profile's picture, adjusted), with the volume heard.
//
// The values and their rules are a ClipEditModel; this window draws it, forwards the user's
// input and drives an EditorPreview. OK writes the working copy into the entry; Cancel, the
// close button and Escape leave the entry as it was.
//
// Use: construct with the program's services, the disc session, the entry, the current
// profile and the first page, then exec() (modal; the event loop keeps turning, so pictures
// and graph events still arrive). The preview is released when the window closes.
//
// Threads: user-interface thread only. The preview's graph events arrive from streaming
// threads through a queued call (onPreviewEvents); pictures through the panes' own handoff.
#pragma once

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "editor/ClipEditModel.h"
#include "editor/CropTracker.h"
#include "profiles/FormatProfile.h"
#include "titles/DiscSession.h"
#include "ui/CSkinDialog.h"

class CMyButton;
class CMyCheckBox;
class CMySelectCtrl;
class CMySliderCtrl;
class CMyStatic;
class EditorPreview;
class FilterRegistry;
class IAudioOutput;
class MessageBoxes;
class QComboBox;
class QLineEdit;
class QSpinBox;
class VideoSurfaceWidget;

class CCropDlg : public CSkinDialog {
    Q_OBJECT

public:
    // What the program gives every editor it opens (all borrowed; they outlive the window).
    struct Services {
        const SkinFiles& skin;
        MessageBoxes& messages;
        const FilterRegistry& registry;   // creates the decoders
        std::shared_ptr<IAudioOutput> audio;   // the desktop's sound (null: clock only)
    };
    // Finds the picture without black bands around it for the crop page's "Auto" button:
    // the disc, the title and its picture size in, a crop rectangle out (nothing when it
    // finds none). Called on the user-interface thread while the preview is stopped.
    using AutoCropFinder = std::function<std::optional<ZRect>(DvdHandle disc, int titleIndex, int32_t width, int32_t height)>;

    // `entry` is edited in place on OK. `firstPage` is kTrimPage, kCropPage or kEffectPage.
    CCropDlg(const Services& services, const DiscSession& session, ClipItem& entry, const FormatProfile& profile,
             int firstPage, QWidget* owner = nullptr);
    ~CCropDlg() override;

    // Shows the "Auto" button on the crop page, which crops to what `finder` returns.
    void SetAutoCropFinder(AutoCropFinder finder);
    // Copies picture settings (crop, zoom, adjustments, volume) into the other checked titles;
    // returns how many it changed.
    using ApplyToOthers = std::function<int(const PictureSettings& picture)>;
    // Shows "Apply to all checked titles", which hands the settings shown to `apply`.
    void SetApplyToOthers(ApplyToOthers apply);
    // What the button does (the tests call it): the settings shown go to the other titles.
    void ApplyToAllChecked();

    int Page() const { return m_page; }
    const ClipEditModel& Model() const { return m_model; }
    EditorPreview* Preview() { return m_preview.get(); }
    const CropTracker& Tracker() const { return m_tracker; }
    VideoSurfaceWidget* SourcePane() { return m_sourcePane; }
    VideoSurfaceWidget* ResultPane() { return m_resultPane; }
    // The source picture's rectangle in the source pane, in window pixels (the tracker's
    // bounds).
    ZRect SourceView() const { return m_view; }
    // Where the result pane shows the cropped picture, in window pixels.
    ZRect ResultPictureRect() const;
    bool IsPlaying() const;

public slots:
    void ShowPage(int page);
    // Builds the preview anew unless it is paused, then plays.
    void Play();
    void Pause();
    // One frame forward (+1) or back (-1); pauses first.
    void StepFrame(int direction);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private slots:
    void onPreviewEvents();
    void onTimer();

private:
    void BuildWindow();
    void BuildTrimPage(QWidget* page);
    void BuildCropPage(QWidget* page);
    void BuildEffectPage(QWidget* page);
    void FillControls();
    void FillTrim();
    void FillCrop();
    void FillEffects();
    void ShowPlaying(bool playing);
    void StopPreview();
    void ReleasePreview();

    // Trim.
    void SetStartFromEdit();
    void SetEndFromEdit();
    void SetStartHere();
    void SetEndHere();
    void RangeMoved(int start, int end);
    void TrimChanged(bool moveMarkers);
    void GoToSelectionStart();
    void MarkIn();
    void MarkOut();
    void Seek(int sliderPosition);
    int64_t ShownPositionMs();

    // Crop.
    void ComputeView(AspectRatio display);
    void CropEdgeTyped(ClipEditModel::Edge edge, int value);
    void ApplyCrop();
    void TrackerMoved();
    void ZoomChosen(int index);
    void AspectLockToggled(bool on);
    void AutoCrop();
    void DrawCropFrame(QPainter& painter, const QRect& widgetRect, bool placeholder);

    // Effects and volume.
    void SliderMoved(int controlId, int value);
    void ResetPage();
    void ApplyPictureToPreview();
    // Paused: shows the picture on screen again through the changed settings (soon, once).
    void RefreshPausedPicture();

    Services m_services;
    const DiscSession& m_session;
    ClipItem& m_entry;
    FormatProfile m_profile;
    OutputShape m_output;
    AspectRatio m_sourceDisplay;
    ClipEditModel m_model;
    CropTracker m_tracker;
    ZRect m_view;
    std::unique_ptr<EditorPreview> m_preview;
    bool m_previewBuilt = false;
    bool m_previewSpoke = false;   // the preview showed a message while building
    QTimer m_timer;
    QTimer m_refresh;   // single shot: RefreshPausedPicture's work
    int m_page = kTrimPage;
    bool m_started = false;
    bool m_filling = false;
    AutoCropFinder m_autoCrop;
    ApplyToOthers m_applyToOthers;

    CMyButton* m_tabs[3] = {};
    QWidget* m_pages[3] = {};
    VideoSurfaceWidget* m_sourcePane = nullptr;
    VideoSurfaceWidget* m_resultPane = nullptr;
    CMySliderCtrl* m_position = nullptr;
    CMySelectCtrl* m_range = nullptr;
    CMyButton* m_play = nullptr;
    CMyButton* m_pause = nullptr;
    CMyStatic* m_time = nullptr;
    CMySliderCtrl* m_volume = nullptr;

    QLineEdit* m_startEdit = nullptr;
    QLineEdit* m_endEdit = nullptr;
    QLineEdit* m_lengthEdit = nullptr;

    QComboBox* m_zoom = nullptr;
    QSpinBox* m_cropEdits[4] = {};
    CMyCheckBox* m_aspectLock = nullptr;
    CMyButton* m_autoButton = nullptr;
    CMyStatic* m_outputText = nullptr;
    CMyButton* m_applyAll = nullptr;
    CMyStatic* m_applyNote = nullptr;

    CMySliderCtrl* m_effects[3] = {};   // brightness, saturation, hue
    CMyStatic* m_effectValues[3] = {};
};
