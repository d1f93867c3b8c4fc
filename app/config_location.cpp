#include "config_location.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr const char* kConfigFileName = "conf.ucf";

}  // namespace

QString ChooseConfigPath(const QString& exeDir, bool exeDirWritable, const QString& xdgConfigHome,
                         const QString& home) {
  if (exeDirWritable) return exeDir + "/" + kConfigFileName;
  QString base;
  if (!xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)) {
    base = xdgConfigHome;
  } else if (!home.isEmpty()) {
    base = home + "/.config";
  } else {
    // Nowhere better to go: the open fails and the settings are skipped,
    // exactly as for any file that cannot be read or written.
    return exeDir + "/" + kConfigFileName;
  }
  return base + "/orvane/" + kConfigFileName;
}

QString ConfigPathForThisRun() {
  const QString exeDir = QCoreApplication::applicationDirPath();
  // access() rather than the permission bits: it also sees read-only mounts.
  const bool writable = ::access(QFile::encodeName(exeDir).constData(), W_OK) == 0;
  const QString path = ChooseConfigPath(exeDir, writable, qEnvironmentVariable("XDG_CONFIG_HOME"),
                                        qEnvironmentVariable("HOME"));
  if (!writable) QDir().mkpath(QFileInfo(path).absolutePath());
  return path;
}
