/*
 * Remembers parent, title and setup, and builds the dialog only on the first get, applying setup
 * once.
 */
#include "lazy_file_dialog.h"

#include <QFileDialog>

void LazyFileDialog::Define(QWidget* parent, const QString& title, Setup setup) {
  parent_ = parent;
  title_ = title;
  setup_ = std::move(setup);
}

QFileDialog* LazyFileDialog::get() {
  if (dialog_ == nullptr) {
    dialog_ = new QFileDialog(parent_, title_);
    if (setup_) setup_(*dialog_);
  }
  return dialog_;
}
