// The installed MIME package: with it in a fresh data folder, the shared
// MIME database (as file managers read it) names the demo modules by their
// first bytes and other files by their extension in any case; the desktop
// entry opens both types with the player.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(MimePackage, RecognisesTheModules) {
  const QString updater = QStandardPaths::findExecutable("update-mime-database");
  if (updater.isEmpty()) GTEST_SKIP() << "update-mime-database is not installed";
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  ASSERT_TRUE(QDir(data.path()).mkpath("mime/packages"));
  ASSERT_TRUE(QFile::copy(ORVANE_MIME_XML, data.path() + "/mime/packages/orvane-modules.xml"));
  QProcess update;
  update.start(updater, {data.path() + "/mime"});
  ASSERT_TRUE(update.waitForFinished());
  ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
  // Before the first QMimeDatabase, which reads the folders once.
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());

  const QString files = data.path() + "/files";
  QDir().mkpath(files);
  const QByteArray psm = ReadAll(QString(ORVANE_EXAMPLES_DIR) + "/demo.psm");
  const QByteArray j2b = ReadAll(QString(ORVANE_EXAMPLES_DIR) + "/demo_am.j2b");
  ASSERT_FALSE(psm.isEmpty());
  ASSERT_FALSE(j2b.isEmpty());
  struct Case {
    const char* name;
    QByteArray bytes;
    QMimeDatabase::MatchMode mode;
    const char* type;
  };
  const Case cases[] = {
      {"demo.psm", psm, QMimeDatabase::MatchDefault, "audio/x-orvane-psm"},
      {"demo_am.j2b", j2b, QMimeDatabase::MatchDefault, "audio/x-orvane-j2b"},
      {"no-extension-1", psm, QMimeDatabase::MatchContent, "audio/x-orvane-psm"},
      {"no-extension-2", j2b, QMimeDatabase::MatchContent, "audio/x-orvane-j2b"},
      {"SONG.PSM", "x", QMimeDatabase::MatchExtension, "audio/x-orvane-psm"},
      {"Song.J2b", "x", QMimeDatabase::MatchExtension, "audio/x-orvane-j2b"},
  };
  QMimeDatabase db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = files + "/" + c.name;
    Write(path, c.bytes);
    EXPECT_EQ(db.mimeTypeForFile(path, c.mode).name().toStdString(), c.type);
  }
}

TEST(MimePackage, DesktopEntryOpensBothTypes) {
  const QString entry = QString::fromUtf8(ReadAll(ORVANE_DESKTOP_FILE));
  EXPECT_TRUE(entry.contains("\nExec=orvane-player %f\n"));
  EXPECT_TRUE(entry.contains("\nMimeType=audio/x-orvane-psm;audio/x-orvane-j2b;\n"));
}

}  // namespace
