#include "two_panel_status_bar.h"

#include <QLabel>

namespace {

constexpr int kPanelWidth = 50;  // pixels, both panels

}  // namespace

TwoPanelStatusBar::TwoPanelStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);  // the window has a fixed size
  for (QLabel*& panel : panels_) panel = new QLabel(this);
  panels_[0]->setFixedWidth(kPanelWidth);
  panels_[1]->setMinimumWidth(kPanelWidth);
  // A long path is clipped at the window's edge rather than widening it.
  panels_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  addWidget(panels_[0]);
  addWidget(panels_[1], 1);
}

QLabel* TwoPanelStatusBar::Panel(int panel) const { return panels_[panel == 0 ? 0 : 1]; }

QString TwoPanelStatusBar::PanelText(int panel) const { return Panel(panel)->text(); }

void TwoPanelStatusBar::SetPanelText(int panel, const QString& text) {
  Panel(panel)->setText(text);
  // The path panel is narrow; its tooltip shows the whole text.
  if (panel != 0) Panel(panel)->setToolTip(text);
}
