/*
 * Shows one application as a row of labels, buttons, a version list and a progress bar, with the
 * decisions left to FState. A click asks FState for a request, which changes the state as needed;
 * Raise then redraws the controls through Reflect and passes the request to OnRequest. Reports
 * from running work come in through the public setters, which update FState and reflect again, or
 * write straight to the progress bar and its label. InitializeControls has to run once after
 * construction, since the name, the icon and the first reflection are set there.
 */
#include "ui/applications/TKvlAppFrame.h"

#include <QComboBox>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/ApplicationIcons.h"
#include "catalogue/TKorvelApplication.h"
#include "common/Translate.h"
#include "ui/widgets/TKvlLinkLabel.h"
#include "ui/widgets/TranslatedText.h"

namespace korvel {

namespace {

constexpr int kIconSize = 48;
// Applied to the label's own font and rounded to whole points: 9 times 1.45 is 13.05, so the name
// is set in 13.
constexpr double kNameScale = 1.45;
constexpr int kVersionListWidth = 205;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Hands back the widget with its own type, so that creating, naming and assigning it fit in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* PlainLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = Named(new QLabel(text, parent), name);
  // Names and versions come from a server: never read them as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// The three steps keep this order: LayOut and Connect use the control pointers that CreateControls
// sets. Connecting last also means that nothing done while building reaches FState through a
// signal.
TKvlAppFrame::TKvlAppFrame(TKorvelApplication& application, QWidget* parent)
    : QFrame(parent), FKorvelApplication(application), FState(FrameFactsOf(application)) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Raised);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  CreateControls();
  LayOut();
  Connect();
}

void TKvlAppFrame::CreateControls() {
  imgApplication = Named(new QLabel(this), "imgApplication");
  imgApplication->setFixedSize(kIconSize, kIconSize);
  imgApplication->setAlignment(Qt::AlignCenter);
  lbAppName = PlainLabel(QString(), "lbAppName", this);
  QFont nameFont = lbAppName->font();
  nameFont.setBold(true);
  nameFont.setPointSizeF(std::round(nameFont.pointSizeF() * kNameScale));
  lbAppName->setFont(nameFont);

  lbInstalledVersionText = PlainLabel(Tr("Installed version"), "lbInstalledVersionText", this);
  lbInstalledAppVersion = PlainLabel(QString(), "lbInstalledAppVersion", this);
  btnValidate = Named(new QPushButton(Tr("Validate"), this), "btnValidate");
  btnViewInstalledVersionChange =
      Named(new QPushButton(Tr("View changes"), this), "btnViewInstalledVersionChange");
  imgInstallationStatus = Named(new QLabel(this), "imgInstallationStatus");
  lbInstallationStatus = PlainLabel(Tr("Installation status"), "lbInstallationStatus", this);
  // The leading space belongs to the text that is looked up for translation; only the caption
  // shown is trimmed.
  btnViewResult = Named(new QPushButton(Tr(" View result").trimmed(), this), "btnViewResult");
  btnRepair = Named(new QPushButton(Tr("Repair"), this), "btnRepair");

  lbLatesVersionText = PlainLabel(Tr("Latest version"), "lbLatesVersionText", this);
  lbLatestAppVersion = PlainLabel(QString(), "lbLatestAppVersion", this);
  btnUpdate = Named(new QPushButton(Tr("Update"), this), "btnUpdate");
  btnViewLatestVersionChange =
      Named(new QPushButton(Tr("View changes"), this), "btnViewLatestVersionChange");
  lbUpToDate = PlainLabel(Tr("Your version is up to date."), "lbUpToDate", this);

  KvllbAllVersions = Named(new TKvlLinkLabel(this), "KvllbAllVersions");
  // A toggle, not a page to visit: it keeps the colour of a fresh link.
  KvllbAllVersions->SetAutoColors(false);
  KvllbAllVersions->SetColorVisited(KvllbAllVersions->ColorUnvisited());
  cbAllVersions = Named(new QComboBox(this), "cbAllVersions");
  cbAllVersions->setMinimumWidth(kVersionListWidth);
  cbAllVersions->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  btnInstallVersion = Named(new QPushButton(Tr("Install"), this), "btnInstallVersion");
  btnViewVersionChange = Named(new QPushButton(Tr("View changes"), this), "btnViewVersionChange");

  lbSetupName = PlainLabel(QString(), "lbSetupName", this);
  ProgressBar = Named(new QProgressBar(this), "ProgressBar");
  ProgressBar->setTextVisible(false);
  btnCancel = Named(new QToolButton(this), "btnCancel");
  // The button has an icon and no text, so the tool tip and the accessible name are what tell a
  // person or a screen reader its purpose.
  btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  btnCancel->setToolTip(Tr("Cancel"));
  btnCancel->setAccessibleName(Tr("Cancel"));
  btnCancel->setAutoRaise(true);
}

void TKvlAppFrame::LayOut() {
  // The inner layouts start without a parent and are taken over by addLayout. The widgets already
  // belong to this frame, so the layouts only place them.
  auto* versions = new QGridLayout();
  versions->setHorizontalSpacing(12);
  versions->addWidget(lbInstalledVersionText, 0, 0);
  versions->addWidget(lbInstalledAppVersion, 0, 1);
  versions->addWidget(btnValidate, 0, 2);
  // Nested in the grid, a row would take no spacing of its own: give it the style's.
  const int gap = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  auto* status = new QHBoxLayout();
  // A style may answer -1 when it has no single spacing value, and the lower limit covers that: -1
  // gives 6, while 9 stays 9.
  status->setSpacing(std::max(gap, 6));
  for (QWidget* widget :
       {static_cast<QWidget*>(btnViewInstalledVersionChange),
        static_cast<QWidget*>(imgInstallationStatus), static_cast<QWidget*>(lbInstallationStatus),
        static_cast<QWidget*>(btnViewResult), static_cast<QWidget*>(btnRepair)}) {
    status->addWidget(widget);
  }
  status->addStretch();
  versions->addLayout(status, 0, 3);
  versions->addWidget(lbLatesVersionText, 1, 0);
  versions->addWidget(lbLatestAppVersion, 1, 1);
  versions->addWidget(btnUpdate, 1, 2);
  // Shown instead of Update and its change log, so it may use both their places.
  versions->addWidget(lbUpToDate, 1, 2, 1, 2);
  auto* latest = new QHBoxLayout();
  latest->setSpacing(std::max(gap, 6));
  latest->addWidget(btnViewLatestVersionChange);
  latest->addStretch();
  versions->addLayout(latest, 1, 3);
  // The last column takes the spare width, which keeps the texts and the first buttons close
  // together on the left.
  versions->setColumnStretch(3, 1);

  auto* versionRow = new QHBoxLayout();
  versionRow->addWidget(cbAllVersions);
  versionRow->addWidget(btnInstallVersion);
  versionRow->addWidget(btnViewVersionChange);
  versionRow->addStretch();

  auto* progressRow = new QHBoxLayout();
  progressRow->addWidget(ProgressBar, 1);
  progressRow->addWidget(btnCancel);

  auto* details = new QVBoxLayout();
  details->addWidget(lbAppName);
  details->addLayout(versions);
  details->addWidget(KvllbAllVersions, 0, Qt::AlignLeft);
  details->addLayout(versionRow);
  details->addWidget(lbSetupName);
  details->addLayout(progressRow);

  auto* frame = new QHBoxLayout(this);
  frame->addWidget(imgApplication, 0, Qt::AlignTop);
  frame->addLayout(details, 1);
}

void TKvlAppFrame::Connect() {
  // The argument is worked out before Raise runs, so FState has already changed when Raise
  // reflects it. The other buttons below follow the same pattern.
  connect(btnValidate, &QPushButton::clicked, this, [this]() { Raise(FState.Validate()); });
  connect(btnUpdate, &QPushButton::clicked, this, [this]() { Raise(FState.Update()); });
  connect(btnRepair, &QPushButton::clicked, this, [this]() { Raise(FState.Repair()); });
  connect(btnInstallVersion, &QPushButton::clicked, this,
          [this]() { Raise(FState.InstallSelected()); });
  connect(btnViewLatestVersionChange, &QPushButton::clicked, this,
          [this]() { Raise(FState.ViewLatestChanges()); });
  connect(btnViewInstalledVersionChange, &QPushButton::clicked, this,
          [this]() { Raise(FState.ViewInstalledChanges()); });
  connect(btnViewVersionChange, &QPushButton::clicked, this,
          [this]() { Raise(FState.ViewSelectedChanges()); });
  connect(btnViewResult, &QPushButton::clicked, this, [this]() { Raise(FState.ViewResult()); });
  connect(btnCancel, &QToolButton::clicked, this, [this]() { Raise(FState.Cancel()); });
  // Opening or closing the version list concerns this frame alone: no request goes out, and
  // Reflect is called directly.
  connect(KvllbAllVersions, &TKvlLinkLabel::clicked, this, [this]() {
    FState.ToggleAllVersions();
    Reflect();
  });
  // The combo box reports -1 when nothing is selected, and that must not reach FState as a list
  // position. Changes made by the frame's own code are kept away from this handler by signal
  // blockers.
  connect(cbAllVersions, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) FState.Select(index);
  });
}

void TKvlAppFrame::InitializeControls() {
  FState.Initialize();
  lbAppName->setText(Text(FState.DisplayName()));
  ShowIcon();
  // Pretends that progress was showing, so that the first Reflect, finding none, goes through its
  // reset branch and the bar starts at 0 with a clean label.
  FProgressWasShown = true;
  Reflect();
}

// Tries the icon file or the program file, whichever the source names, and falls back to a neutral
// picture whenever the result is null. Pictures are made in device pixels and drawn at 48 logical
// ones: with a ratio of 2 an icon file is scaled to fit 96 by 96.
void TKvlAppFrame::ShowIcon() {
  const TApplicationIconSource source = GetApplicationIconSource(FKorvelApplication);
  const qreal ratio = devicePixelRatioF();
  QPixmap picture;
  if (source.Source == TApplicationIconSource::IconFile) {
    QImageReader reader(Text(source.Path));
    const QImage image = reader.read();
    if (!image.isNull()) {
      // The proportions are kept, so a 64 by 32 image becomes 48 by 24 at ratio 1, and the label
      // centres it in its square.
      picture = QPixmap::fromImage(image.scaled(QSize(kIconSize, kIconSize) * ratio,
                                                Qt::KeepAspectRatio, Qt::SmoothTransformation));
      // Without the ratio on the pixmap, the label would take the 96 pixels of a doubled screen as
      // 96 logical ones and cut the picture off.
      picture.setDevicePixelRatio(ratio);
    }
  } else if (source.Source == TApplicationIconSource::ProgramFile) {
    picture = QFileIconProvider()
                  .icon(QFileInfo(Text(source.Path)))
                  .pixmap(QSize(kIconSize, kIconSize), ratio);
  }
  if (picture.isNull()) {
    // A missing or unreadable icon: a neutral picture, so the frames still line up.
    picture = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                               style()->standardIcon(QStyle::SP_FileIcon))
                  .pixmap(QSize(kIconSize, kIconSize), ratio);
  }
  imgApplication->setPixmap(picture);
}

// When elevation is not required the icon stays null, and setting it removes a shield put there by
// an earlier call.
void TKvlAppFrame::SetUACElevationRequiredState(bool required) {
  QIcon shield;
  if (required) {
    // The desktop theme's shield; styles outside Windows draw no shield of their own.
    shield = QIcon::fromTheme(QStringLiteral("security-high"),
                              style()->standardIcon(QStyle::SP_VistaShield));
    if (shield.isNull()) shield = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  }
  for (QPushButton* button : {btnInstallVersion, btnUpdate, btnRepair}) button->setIcon(shield);
}

// Maps the state's control names to the widgets. Reflect uses the result without a null check, so
// each value below kFrameControlCount needs a case here.
QWidget* TKvlAppFrame::Control(TFrameControl control) const {
  switch (control) {
    case TFrameControl::btnValidate:
      return btnValidate;
    case TFrameControl::btnViewInstalledVersionChange:
      return btnViewInstalledVersionChange;
    case TFrameControl::imgInstallationStatus:
      return imgInstallationStatus;
    case TFrameControl::lbInstallationStatus:
      return lbInstallationStatus;
    case TFrameControl::btnViewResult:
      return btnViewResult;
    case TFrameControl::btnRepair:
      return btnRepair;
    case TFrameControl::btnUpdate:
      return btnUpdate;
    case TFrameControl::btnViewLatestVersionChange:
      return btnViewLatestVersionChange;
    case TFrameControl::lbUpToDate:
      return lbUpToDate;
    case TFrameControl::KvllbAllVersions:
      return KvllbAllVersions;
    case TFrameControl::cbAllVersions:
      return cbAllVersions;
    case TFrameControl::btnInstallVersion:
      return btnInstallVersion;
    case TFrameControl::btnViewVersionChange:
      return btnViewVersionChange;
    case TFrameControl::lbSetupName:
      return lbSetupName;
    case TFrameControl::ProgressBar:
      return ProgressBar;
    case TFrameControl::btnCancel:
      return btnCancel;
  }
  return nullptr;
}

void TKvlAppFrame::FillVersionCombo() {
  // Clearing and refilling move the current index, and each move would otherwise call
  // FState.Select with a position the person did not choose. The selection is put back by Reflect
  // after this returns.
  const QSignalBlocker quiet(cbAllVersions);
  cbAllVersions->clear();
  for (const TFrameVersion& version : FState.VersionList())
    cbAllVersions->addItem(Text(version.Name));
}

// Brings every control in line with FState and may be called at any time, also when nothing has
// changed. The version list is refilled only if its count or a name differs: with three items
// against two names the loop is skipped and the list is filled anew.
void TKvlAppFrame::Reflect() {
  const auto& list = FState.VersionList();
  bool sameList = cbAllVersions->count() == static_cast<int>(list.size());
  for (int index = 0; sameList && index < cbAllVersions->count(); ++index) {
    sameList = cbAllVersions->itemText(index) == Text(list[static_cast<std::size_t>(index)].Name);
  }
  if (!sameList) FillVersionCombo();
  {
    // Setting the index from FState must not come back as a selection made by the person.
    const QSignalBlocker quiet(cbAllVersions);
    cbAllVersions->setCurrentIndex(FState.SelectedIndex());
  }
  lbInstalledAppVersion->setText(Text(FState.InstalledVersionText()));
  lbLatestAppVersion->setText(Text(FState.LatestVersionText()));
  btnUpdate->setText(Text(FState.UpdateCaption()));
  lbUpToDate->setText(Text(FState.UpToDateText()));
  KvllbAllVersions->setText(Text(FState.AllVersionsCaption()));
  lbInstallationStatus->setText(Text(FState.StatusText()));
  imgInstallationStatus->setPixmap(style()
                                       ->standardIcon(FState.StatusValid()
                                                          ? QStyle::SP_DialogApplyButton
                                                          : QStyle::SP_MessageBoxCritical)
                                       .pixmap(QSize(16, 16), devicePixelRatioF()));
  // Relies on the TFrameControl values running from 0 without gaps up to kFrameControlCount - 1.
  for (int index = 0; index < kFrameControlCount; ++index) {
    const auto control = static_cast<TFrameControl>(index);
    QWidget* widget = Control(control);
    widget->setVisible(FState.Visible(control));
    widget->setEnabled(FState.Enabled(control));
  }
  // Runs only on the change from shown to hidden. A bar left in its busy run has a maximum of 0,
  // so it gets a maximum of 1 first; otherwise it would still be busy the next time it is shown.
  if (FProgressWasShown && !FState.ProgressShown()) {
    lbSetupName->clear();
    if (ProgressBar->maximum() == 0) ProgressBar->setMaximum(1);
    ProgressBar->setValue(0);
  }
  // The label serves two purposes: during progress it keeps the text from SetSetupName, and
  // otherwise it carries the state's notice.
  if (!FState.ProgressShown()) lbSetupName->setText(Text(FState.NoticeText()));
  FProgressWasShown = FState.ProgressShown();
}

void TKvlAppFrame::Raise(const TFrameRequest& request) {
  // Shown before the event: its handler may report back (a refusal finishes the operation).
  Reflect();
  // A request with the event None still had its state reflected above, but nobody is called.
  if (request.Event != TFrameEvent::None && OnRequest) OnRequest(FState.AppName(), request);
}

void TKvlAppFrame::SetInstalledAppVersion(const std::string& version) {
  FState.SetInstalledAppVersion(version);
  Reflect();
}

void TKvlAppFrame::SetSetupName(const std::string& text) {
  lbSetupName->setText(Text(TranslateText(text)));
  // Paints at once instead of waiting for the event loop, so the text appears even while the
  // caller keeps the thread busy.
  lbSetupName->repaint();
}

void TKvlAppFrame::ShowProgressBar(bool visible) {
  FState.ShowProgressBar(visible);
  Reflect();
}

void TKvlAppFrame::StepProgress(int step, int maxStep) {
  if (maxStep <= 0) {
    // No steps to count: the bar shows a busy run instead.
    ProgressBar->setRange(0, 0);
  } else {
    ProgressBar->setRange(0, maxStep);
    // Steps outside the range are held at its ends: step 7 of 5 shows a full bar, and a negative
    // step an empty one.
    ProgressBar->setValue(std::clamp(step, 0, maxStep));
  }
  ProgressBar->repaint();
}

void TKvlAppFrame::ShowValidationResult(int wrongCount, int missingCount) {
  FState.ShowValidationResult(wrongCount, missingCount);
  Reflect();
}

// The version is stored without a Reflect of its own, because Raise does one before the request
// goes out.
void TKvlAppFrame::ValidateAndRepair(const std::string& installedVersion) {
  FState.SetInstalledAppVersion(installedVersion);
  Raise(FState.Validate());
  FState.SetAppRunMode(aValidateAndRepair);
}

void TKvlAppFrame::AutoRepair(const std::string& installedVersion) {
  FState.SetInstalledAppVersion(installedVersion);
  Raise(FState.Repair());
}

// Reads the application's facts afresh and lets FState merge them according to updateType. The
// name and the icon are not touched here; they are set in InitializeControls.
void TKvlAppFrame::UpdateUI(TUpdateType updateType) {
  FState.UpdateUI(updateType, FrameFactsOf(FKorvelApplication));
  Reflect();
}

void TKvlAppFrame::wheelEvent(QWheelEvent* event) {
  // The wheel changes the version only while the list has the focus, so scrolling past the frame
  // leaves the selection alone.
  if (cbAllVersions->hasFocus()) {
    FState.WheelStep(event->angleDelta().y());
    Reflect();
  }
  // Not accepted: the scroll box behind still scrolls.
  event->ignore();
}

}  // namespace korvel
