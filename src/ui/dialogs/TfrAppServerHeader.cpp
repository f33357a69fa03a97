/*
 * Shows the two column titles above a sunken line that spans both columns.
 */
#include "ui/dialogs/TfrAppServerHeader.h"

#include <QGridLayout>
#include <QLabel>

#include "ui/dialogs/TranslateForm.h"

namespace korvel {

TfrAppServerHeader::TfrAppServerHeader(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("frAppServerHeader"));
  lbApplicationHeader = new QLabel(QStringLiteral("Applications"), this);
  lbApplicationHeader->setObjectName(QStringLiteral("lbApplicationHeader"));
  lbConfiguration = new QLabel(QStringLiteral("Configuration"), this);
  lbConfiguration->setObjectName(QStringLiteral("lbConfiguration"));
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 2, 4, 0);
  layout->addWidget(lbApplicationHeader, 0, 0);
  layout->addWidget(lbConfiguration, 0, 1);
  layout->addWidget(line, 1, 0, 1, 2);
  // Equal stretch shares the width evenly, as TfrApplicationServer does with its name and server
  // list, so the titles stand roughly above their columns. The texts are translated last, once the
  // labels exist.
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  TranslateForm(this);
}

}  // namespace korvel
