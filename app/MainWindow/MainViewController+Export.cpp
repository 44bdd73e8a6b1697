// The export settings area: format and codec lists, output folder, audio copy and original folder.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "Base/CJsonConfigurations.h"
#include "Utilities/ZTFileNames.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EnhanceTask.h"
#include "MainWindow/MainViewController.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTEncoderConfigFromConfigure.h"
#include "Utilities/ZTRevealInFinder.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/ZTPathField.h"
#include "fs/ApplicationFolders.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTVideoTask.h"
#include "others/ZTVideoTaskManager.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

QString Name(const char* name) { return QString::fromUtf8(name); }

// Items the settings refuse stay listed but cannot be chosen.
void SetItemEnabled(QComboBox* list, int index, bool enabled) {
  if (auto* model = qobject_cast<QStandardItemModel*>(list->model())) {
    if (QStandardItem* item = model->item(index)) item->setEnabled(enabled);
  }
}

// The user's export choices are written to the settings file at once, so a run that does not
// end normally keeps them too (a normal quit saves the store again).
void SaveExportChoices(CJsonConfigurations& store) {
  if (!store.Save()) ZTLogPrint(2, __FILE__, __LINE__, "The export settings could not be saved.");
}

// The choices of config as the settings keep them, then saved: the codec keys only where the
// format offers the codec, so a key never names one the lists do not show.
void StoreExportChoices(CJsonConfigurations& store, IEncoderConfig& config) {
  store.SetInt("EncodeVideoFormat", static_cast<int>(config.GetFormat()));
  if (config.IsVideoFormat()) store.SetInt("EncodeVideoCodec", static_cast<int>(config.GetVideoCodec()));
  const auto& audio = config.GetAudioCodecList();
  if (std::find(audio.begin(), audio.end(), config.GetAudioCodec()) != audio.end())
    store.SetInt("EncodeVideoACodec", static_cast<int>(config.GetAudioCodec()));
  SaveExportChoices(store);
}

}  // namespace

void MainViewController::buildExportSettings(QWidget* container) {
  auto* layout = static_cast<QVBoxLayout*>(container->layout());
  auto* title = new QLabel(ZTLocalizedString("Export Settings"), container);
  exportInfoLabel = new QLabel(container);
  exportInfoLabel->setTextFormat(Qt::PlainText);
  exportContainerExpandBtn = new QPushButton(container);
  exportContainerExpandBtn->setCheckable(true);
  exportContainerExpandBtn->setChecked(true);
  exportExtraOptionContainer = new QWidget(container);
  auto* extra = new QVBoxLayout(exportExtraOptionContainer);
  extra->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout();
  videoFormatList = new QComboBox(container);
  videoCodecList = new QComboBox(container);
  audioCodecList = new QComboBox(container);
  form->addRow(ZTLocalizedString("Format"), videoFormatList);
  form->addRow(ZTLocalizedString("Video Codec"), videoCodecList);
  // Under the codec: which codec HDR output takes instead of the one chosen for SDR.
  exportCodecNoteLabel = new QLabel(container);
  exportCodecNoteLabel->setTextFormat(Qt::PlainText);
  exportCodecNoteLabel->setWordWrap(true);
  exportCodecNoteLabel->setStyleSheet(QStringLiteral("QLabel { color: #B3B3B3; }"));
  exportCodecNoteLabel->hide();
  form->addRow(QString(), exportCodecNoteLabel);
  form->addRow(ZTLocalizedString("Audio Codec"), audioCodecList);
  exportPathTextField = new ZTPathField(container);
  exportBrowseBtn = new QPushButton(ZTLocalizedString("Browse"), container);
  exportBrowseBtn->setToolTip(ZTLocalizedString("Browse"));
  exportOpenBtn = new QPushButton(ZTLocalizedString("Open"), container);
  exportOpenBtn->setToolTip(ZTLocalizedString("Open"));
  auto* pathRow = new QHBoxLayout();
  pathRow->addWidget(exportPathTextField, 1);
  pathRow->addWidget(exportBrowseBtn);
  pathRow->addWidget(exportOpenBtn);
  form->addRow(ZTLocalizedString("Output path"), pathRow);
  exportAudioCpBtn = new QCheckBox(ZTLocalizedString("Audio copy"), container);
  exportOriginalBtn = new QCheckBox(ZTLocalizedString("Export to original folder"), container);
  auto* head = new QHBoxLayout();
  head->addWidget(title);
  head->addStretch(1);
  head->addWidget(exportContainerExpandBtn);
  layout->addLayout(head);
  layout->addWidget(exportInfoLabel);
  extra->addLayout(form);
  extra->addWidget(exportAudioCpBtn);
  extra->addWidget(exportOriginalBtn);
  // The underlined "Advanced" link to the preferences, at the right; white under the pointer.
  exportAdvanceBtn = new QPushButton(ZTLocalizedString("Advanced"), exportExtraOptionContainer);
  exportAdvanceBtn->setObjectName(QStringLiteral("exportAdvanceBtn"));
  exportAdvanceBtn->setFlat(true);
  exportAdvanceBtn->setCursor(Qt::PointingHandCursor);
  exportAdvanceBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #B3B3B3; text-decoration: underline; }"
                                                 "QPushButton:hover { color: #FFFFFF; }"));
  extra->addWidget(exportAdvanceBtn, 0, Qt::AlignRight);
  connect(exportAdvanceBtn, &QPushButton::clicked, this, [this] {
    ZTLogPrint(1, __FILE__, __LINE__, "Open application preferences window.");
    if (displayAppPreferences) displayAppPreferences();
  });
  layout->addWidget(exportExtraOptionContainer);
  connect(exportContainerExpandBtn, &QPushButton::clicked, this, [this](bool on) { exportConfigExpand(on); });
  exportContainerExpandBtn->setToolTip(ZTLocalizedString("Fold"));
  exportContainerExpandBtn->setAccessibleName(ZTLocalizedString("Fold"));
  ZTSetButtonImages(exportContainerExpandBtn, QStringLiteral("ExportConfigFoldNor"), QStringLiteral("ExportConfigFoldOn"),
                    QStringLiteral("ExportConfigFoldDown"), QStringLiteral("ExportConfigFoldDis"));

  auto store = dataWrapper_->configure();
  exportAudioCpBtn->setChecked(store && store->GetBool("ExportParamOutputAudioCopy", false));
  exportOriginalBtn->setChecked(store && store->GetBool("ExportParamOutputToOrignal", false));
  exportPathTextField->setPath(store ? ZTPathFromBytes(store->GetString("OutPath", std::string())) : QString());
  updateOutputPathRelatedState(!exportOriginalBtn->isChecked());

  connect(videoFormatList, &QComboBox::activated, this, [this] { handleVideoFormatListAction(); });
  connect(videoCodecList, &QComboBox::activated, this, [this] { handleVideoCodecListAction(); });
  connect(audioCodecList, &QComboBox::activated, this, [this] { handleAudioCodecListAction(); });
  connect(exportBrowseBtn, &QPushButton::clicked, this, [this] { exportBrowseAction(); });
  connect(exportOpenBtn, &QPushButton::clicked, this, [this] { exportOpenAction(); });
  connect(exportAudioCpBtn, &QCheckBox::clicked, this, [this](bool on) {
    if (auto store = dataWrapper_->configure()) {
      store->SetBool("ExportParamOutputAudioCopy", on);
      SaveExportChoices(*store);
    }
    ZTLogPrint(1, __FILE__, __LINE__, "%s export audio copy.", on ? "Enable" : "Disable");
  });
  connect(exportOriginalBtn, &QCheckBox::clicked, this, [this](bool on) {
    if (auto store = dataWrapper_->configure()) {
      store->SetBool("ExportParamOutputToOrignal", on);
      SaveExportChoices(*store);
    }
    updateOutputPathRelatedState(!on);
    ZTLogPrint(1, __FILE__, __LINE__, "%s export to original folder.", on ? "Enable" : "Disable");
  });
}

std::shared_ptr<IEncoderConfig> MainViewController::workingEncoderConfig(bool hdr) const {
  return ZTEncoderConfigFromConfigure(dataWrapper_->configure().get(), hdr);
}

void MainViewController::saveEncoderConfig(const std::shared_ptr<IEncoderConfig>& config) {
  if (config) config->SaveToFile();
}

void MainViewController::buildExportOptionsWithDefaultConfigure(bool useTask) {
  bool hdr = false;
  if (playerWrapper_ && playerWrapper_->currentBlock()) hdr = playerWrapper_->currentBlock()->HDRModelEnabled();
  std::shared_ptr<IEncoderConfig> config = workingEncoderConfig(hdr);
  // The task's settings are shown only while the panels show the task's copy too (a row clicked, a
  // task just added): a clip selected shows its own settings, and a change made in the panels
  // makes the preview the clip's again.
  ZTVideoTaskPtr task = playerWrapper_ ? playerWrapper_->currentTask() : nullptr;
  if (!task || !playerWrapper_->currentApplyFromTask()) {
    exportSettingsTakenFrom_.reset();
  } else if (useTask && exportSettingsTakenFrom_.lock() != task) {
    if (auto engineTask = task->c_task()) {
      if (auto own = engineTask->GetAttribute().encoderConfig) {
        // The area shows that task's settings, and they become the stored ones: the summary and
        // the next task added say the same as the lists. Once: a choice made while the task stays
        // shown is the user's, and the next refresh keeps it. Whether the task exports HDR is its
        // own, whatever the preview's switch says now.
        storeEncoderSettings(*own, task->isHDREnabled());
        exportSettingsTakenFrom_ = task;
        config = own;
      }
    }
  }
  buildExportOptionsHelper(config);
}

void MainViewController::storeEncoderSettings(IEncoderConfig& settings, bool hdr) {
  std::shared_ptr<IEncoderConfig> stored = workingEncoderConfig(false);
  std::shared_ptr<IEncoderConfig> wanted = workingEncoderConfig(false);
  auto store = dataWrapper_->configure();
  if (!stored || !wanted || !store) return;
  CopyTaskEncoderSettings(settings, *wanted);
  // An HDR task's codec may be the one HDR output takes in place of the user's: the stored
  // settings keep the codec chosen for SDR wherever the container offers it.
  if (hdr) wanted->SetVideoCodec(stored->GetVideoCodec());
  // Refreshes come often (every change of the preview): nothing is written when nothing changes.
  if (SameTaskEncoderSettings(*stored, *wanted)) return;
  wanted->SaveToFile();
  StoreExportChoices(*store, *wanted);
  ZTLogPrint(1, __FILE__, __LINE__, "The export settings follow the previewed task's: %s %s.",
             MediaFormatName(wanted->GetFormat()), VideoCodecName(wanted->GetVideoCodec()));
}

void MainViewController::buildExportOptionsHelper(const std::shared_ptr<IEncoderConfig>& config) {
  if (!config) return;
  const QSignalBlocker blockFormats(videoFormatList), blockVideo(videoCodecList), blockAudio(audioCodecList);
  videoFormatList->clear();
  for (MEDIA_FORMAT format : config->GetFormatList()) videoFormatList->addItem(Name(MediaFormatName(format)));
  videoFormatList->setCurrentIndex(videoFormatList->findText(Name(MediaFormatName(config->GetFormat()))));
  videoCodecList->clear();
  for (VIDEO_CODEC codec : config->GetVideoCodecList()) videoCodecList->addItem(Name(VideoCodecName(codec)));
  const int video = videoCodecList->findText(Name(VideoCodecName(config->GetVideoCodec())));
  videoCodecList->setCurrentIndex(video >= 0 ? video : 0);
  audioCodecList->clear();
  for (AUDIO_CODEC codec : config->GetAudioCodecList()) audioCodecList->addItem(Name(AudioCodecName(codec)));
  audioCodecList->setCurrentIndex(audioCodecList->findText(Name(AudioCodecName(config->GetAudioCodec()))));
  for (int i = 0; i < videoFormatList->count(); ++i)
    SetItemEnabled(videoFormatList, i, checkFormatNameValidate(videoFormatList->itemText(i)));
  for (int i = 0; i < videoCodecList->count(); ++i)
    SetItemEnabled(videoCodecList, i, checkCodecNameValidate(videoCodecList->itemText(i)));
  updateCodecNote(*config);
  // What HDR output changes is shown, never stored: the saved settings are the user's choices, so
  // that HDR turned off brings back the codec chosen for SDR.
  if (!config->IsHDR()) saveEncoderConfig(config);
}

void MainViewController::updateCodecNote(IEncoderConfig& shown) {
  std::shared_ptr<IEncoderConfig> chosen = shown.IsHDR() ? workingEncoderConfig(false) : nullptr;
  if (!chosen || !chosen->IsVideoFormat() || chosen->GetVideoCodec() == shown.GetVideoCodec()) {
    exportCodecNoteLabel->hide();
    exportCodecNoteLabel->clear();
    return;
  }
  exportCodecNoteLabel->setText(ZTLocalizedString("HDR is exported as %1; %2 is used again when HDR is off.")
                                    .arg(Name(VideoCodecName(shown.GetVideoCodec())),
                                         Name(VideoCodecName(chosen->GetVideoCodec()))));
  exportCodecNoteLabel->show();
}

void MainViewController::handleVideoFormatListAction() {
  // The choice goes into the settings as chosen for SDR; HDR's codec is applied to what is shown.
  auto config = workingEncoderConfig(false);
  auto store = dataWrapper_->configure();
  if (!config || !store) return;
  const MEDIA_FORMAT format = MediaFormatFromName(videoFormatList->currentText().toStdString());
  const VIDEO_CODEC before = config->GetVideoCodec();
  config->SetFormat(format);
  // The new container brings its default codec; the user's codec stays wherever the container
  // offers it.
  const auto& codecs = config->GetVideoCodecList();
  if (std::find(codecs.begin(), codecs.end(), before) != codecs.end()) config->SetVideoCodec(before);
  // Stored whatever it is: the key must never name a codec the lists do not show.
  StoreExportChoices(*store, *config);
  applyEncoderChoice(config);
}

void MainViewController::handleVideoCodecListAction() {
  auto config = workingEncoderConfig(false);
  auto store = dataWrapper_->configure();
  if (!config || !store) return;
  const VIDEO_CODEC codec = VideoCodecFromName(videoCodecList->currentText().toStdString());
  store->SetInt("EncodeVideoCodec", static_cast<int>(codec));
  SaveExportChoices(*store);
  config->SetVideoCodec(codec);
  applyEncoderChoice(config);
}

void MainViewController::handleAudioCodecListAction() {
  auto config = workingEncoderConfig(false);
  auto store = dataWrapper_->configure();
  if (!config || !store) return;
  const AUDIO_CODEC codec = AudioCodecFromName(audioCodecList->currentText().toStdString());
  store->SetInt("EncodeVideoACodec", static_cast<int>(codec));
  SaveExportChoices(*store);
  config->SetAudioCodec(codec);
  applyEncoderChoice(config);
}

void MainViewController::applyEncoderChoice(const std::shared_ptr<IEncoderConfig>& config) {
  // The saved file keeps the choice as made; the lists, the task and the label show it as it is
  // exported, HDR-capable when the preview is.
  if (playerWrapper_ && playerWrapper_->isHDREnabled()) {
    saveEncoderConfig(config);
    config->SetHDR(true);
  }
  buildExportOptionsHelper(config);
  if (currentEditTask_) currentEditTask_->updateBlockConfigure(config);
  refershExportInfoLabel();
}

void MainViewController::refershExportInfoLabel() {
  // Read off the lists, so the summary can never name another configuration than they show.
  const QString format = videoFormatList->currentText().toUpper();
  QStringList codecs;
  if (videoCodecList->count() > 0 && !videoCodecList->currentText().isEmpty()) codecs << videoCodecList->currentText();
  if (audioCodecList->count() > 0 && !audioCodecList->currentText().isEmpty()) codecs << audioCodecList->currentText();
  exportInfoLabel->setText(QStringLiteral("%1 [ %2 ]").arg(format, codecs.join(QStringLiteral(", "))));
}

void MainViewController::updateOutputPathRelatedState(bool enabled) {
  exportPathTextField->setEnabled(enabled);
  exportBrowseBtn->setEnabled(enabled);
  exportOpenBtn->setEnabled(enabled);
}

void MainViewController::exportConfigExpand(bool expanded) {
  exportContainerExpandBtn->setChecked(expanded);
  exportContainerExpandBtn->setToolTip(ZTLocalizedString(expanded ? "Fold" : "Expand"));
  exportContainerExpandBtn->setAccessibleName(exportContainerExpandBtn->toolTip());
  const QString base = expanded ? QStringLiteral("ExportConfigFold") : QStringLiteral("ExportConfigExpand");
  ZTSetButtonImages(exportContainerExpandBtn, base + QStringLiteral("Nor"), base + QStringLiteral("On"),
                    base + QStringLiteral("Down"), base + QStringLiteral("Dis"));
  updateExportHeight(expanded ? kExportExpandedHeight : kExportFoldedHeight, expanded);
  ZTLogPrint(1, __FILE__, __LINE__, "%s export config area.", expanded ? "Expand" : "Fold");
}

void MainViewController::updateExportHeight(double height, bool showExport) {
  // The option column above takes what the area gives up.
  exportExtraOptionContainer->setVisible(showExport);
  videoExportSettingContainerView->setMinimumHeight(static_cast<int>(height));
  videoExportSettingContainerView->setMaximumHeight(showExport ? QWIDGETSIZE_MAX : static_cast<int>(height));
}

void MainViewController::exportBrowseAction() {
  const QString path = ZTChooseFolder(window(), QStringLiteral("exportFolderDialog"), exportPathTextField->path());
  if (path.isEmpty()) return;
  // Said where the folder is chosen, not first when a task is added or exported.
  if (const QString problem = ZTVideoTaskManager::outputFolderProblem(path); !problem.isEmpty()) {
    ZTRunAlertButtons(ZTLocalizedString("Output Folder Unavailable"), problem, {ZTLocalizedString("OK")});
    return;
  }
  if (auto store = dataWrapper_->configure()) {
    store->SetString("OutPath", ZTPathStdString(path));
    SaveExportChoices(*store);
  }
  exportPathTextField->setPath(path);
  if (currentEditTask_) currentEditTask_->updateBlockConfigure(workingEncoderConfig(playerWrapper_ && playerWrapper_->isHDREnabled()));
  ZTLogPrint(1, __FILE__, __LINE__, "Browse to set export folder : %s", qPrintable(path));
}

void MainViewController::exportOpenAction() {
  // The read-only field's folder, never a typed address.
  const QString path = exportPathTextField->path();
  ZTLogPrint(1, __FILE__, __LINE__, "Open export folder : %s", qPrintable(path));
  if (path.isEmpty()) {
    ZTRunAlertButtons(ZTLocalizedString("The folder could not be opened."), ZTLocalizedString("No output folder is set."),
                      {ZTLocalizedString("OK")});
    return;
  }
  bool isFolder = false;
  if (!ZTPathExists(path, &isFolder) || !isFolder) {
    // Made when the first task is added; nothing could show it before.
    ZTRunAlertButtons(ZTLocalizedString("The folder could not be opened."),
                      ZTLocalizedString("The output folder does not exist yet. It is made when a task is added. The "
                                        "folder is:\n%1")
                          .arg(QDir::toNativeSeparators(ZTShownPath(path))),
                      {ZTLocalizedString("OK")});
    return;
  }
  // Says so, with the folder, when nothing on the desktop opens folders.
  ZTOpenFile(path);
}

bool MainViewController::checkFormatNameValidate(const QString& name) const {
  const MEDIA_FORMAT format = MediaFormatFromName(name.toStdString());
  if (playerWrapper_ && playerWrapper_->isHDREnabled()) {
    const auto allowed = HdrMediaFormats();
    return std::find(allowed.begin(), allowed.end(), format) != allowed.end();
  }
  return true;
}

bool MainViewController::checkCodecNameValidate(const QString& name) const {
  const VIDEO_CODEC codec = VideoCodecFromName(name.toStdString());
  if (playerWrapper_ && playerWrapper_->isHDREnabled()) {
    const auto allowed = HdrVideoCodecs();
    return std::find(allowed.begin(), allowed.end(), codec) != allowed.end();
  }
  return true;
}
