// Which README the help links open: the configured one when it is there,
// else one near the program, never a file that does not exist when another
// one does.
#include "app/documentation_address.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/qt_printers.h"

namespace kaz {
namespace {

class DocumentationAddressTest : public ::testing::Test {
 protected:
  QString Touch(const QString& relative) {
    const QString path = tmp_.filePath(relative);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
  }
  QTemporaryDir tmp_;
};

TEST_F(DocumentationAddressTest, ConfiguredFileThatExistsIsKept) {
  const QString installed = Touch("usr/share/doc/KaZiderOD/README.md");
  const QString beside = Touch("build/README.md");
  EXPECT_EQ(DocumentationAddress("file://" + installed, {beside}), QUrl::fromLocalFile(installed));
}

TEST_F(DocumentationAddressTest, MissingConfiguredFileGivesWayToTheFirstFallbackThatExists) {
  const QString installed = tmp_.filePath("usr/share/doc/KaZiderOD/README.md");
  const QString source = Touch("src/README.md");
  EXPECT_EQ(DocumentationAddress("file://" + installed, {tmp_.filePath("nowhere/README.md"), source}),
            QUrl::fromLocalFile(source));
}

TEST_F(DocumentationAddressTest, WebAddressIsKeptAndNothingFoundKeepsTheConfiguredFile) {
  const QString source = Touch("src/README.md");
  EXPECT_EQ(DocumentationAddress("https://example.org/kaziderod", {source}), QUrl("https://example.org/kaziderod"));
  const QString installed = tmp_.filePath("usr/share/doc/KaZiderOD/README.md");
  EXPECT_EQ(DocumentationAddress("file://" + installed, {tmp_.filePath("nowhere/README.md")}),
            QUrl::fromLocalFile(installed));
}

TEST_F(DocumentationAddressTest, ReadmeNearAProgramInABuildTreeIsTheSourceTreesOne) {
  const QString source = Touch("src/README.md");
  const QStringList near = ReadmeFilesNear(tmp_.filePath("src/build/ui"), tmp_.filePath("src"));
  EXPECT_EQ(DocumentationAddress("file:///nonexistent/share/doc/KaZiderOD/README.md", near),
            QUrl::fromLocalFile(source));
  // An installed program under another prefix finds the README installed
  // with it before anything else.
  const QString relocated = Touch("opt/share/doc/KaZiderOD/README.md");
  EXPECT_EQ(DocumentationAddress("file:///nonexistent/README.md", ReadmeFilesNear(tmp_.filePath("opt/bin"), tmp_.filePath("src"))),
            QUrl::fromLocalFile(relocated));
}

}  // namespace
}  // namespace kaz
