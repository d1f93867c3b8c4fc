#pragma once

// A status bar with two fixed text panels: panel 0 holds the playback
// state, panel 1 the loaded file's path and takes the remaining width.

#include <QStatusBar>
#include <QString>

class QLabel;

class TwoPanelStatusBar : public QStatusBar {
 public:
  explicit TwoPanelStatusBar(QWidget* parent = nullptr);

  QString PanelText(int panel) const;
  void SetPanelText(int panel, const QString& text);
  QLabel* Panel(int panel) const;

 private:
  QLabel* panels_[2];
};
