#pragma once

// A file dialog that is made the first time it is used. A Qt file dialog
// builds its file system model, icons and MIME data when it is constructed,
// several megabytes that a window which is only playing never needs.

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

class LazyFileDialog {
 public:
  using Setup = std::function<void(QFileDialog&)>;

  // Remembers how to make the dialog; nothing is built yet.
  void Define(QWidget* parent, const QString& title, Setup setup);

  // Makes the dialog on first use; the parent widget owns it from then on.
  QFileDialog* get();
  QFileDialog* operator->() { return get(); }
  QFileDialog& operator*() { return *get(); }
  bool made() const { return dialog_ != nullptr; }

 private:
  QWidget* parent_ = nullptr;
  QString title_;
  Setup setup_;
  QFileDialog* dialog_ = nullptr;
};
