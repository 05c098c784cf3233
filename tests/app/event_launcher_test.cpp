/*
 * Starts real programs and web requests through EventLauncher and checks what arrives at the other
 * end. A small recorder program stands in for the command or the address opener and writes its
 * arguments to a file, which shows where one argument ends and the next begins. Web events go to
 * the opener when shown, and out as a GET request when hidden, with a local TCP server playing the
 * far side. Failures are read from the fake activity sink, some at once and some only after the
 * event loop has run.
 */
#include "app/event_launcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/qt_application.h"

namespace kaz {
namespace {

// Runs the event queue until done() or five seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(5000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

const QString kRecorder = QStringLiteral(KAZ_ARGV_RECORDER);

class EventLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApplication();
    ASSERT_TRUE(dir_.isValid());
  }

  // Sets where the next started recorder writes its arguments.
  QString RecordInto(const QString& fileName) {
    const QString path = dir_.filePath(fileName);
    // A started program inherits the environment, so this has to be set before Start.
    qputenv("KAZ_ARGV_OUT", path.toLocal8Bit());
    return path;
  }

  // The arguments the recorder wrote to path, once it has written them.
  std::vector<std::string> RecordedArguments(const QString& path) {
    // The recorder renames a finished file into place, so once the name exists the content is
    // complete.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(path); })) << "the program did not run";
    QFile file(path);
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n')) lines.push_back(line.toStdString());
    // The recorder ends each argument with a newline, so splitting leaves an empty piece at the
    // end: two arguments give three pieces. Just one piece is dropped, so an empty last argument
    // would survive.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  QTemporaryDir dir_;
  test::FakeActivitySink activity_;
  test::FakeClock clock_;
};

class EventLauncherProgramTest : public EventLauncherTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EventLauncherProgramTest, HostileTitleArrivesAsOneArgumentAndRunsNothing) {
  const bool hidden = GetParam();
  EventLauncher launcher(activity_, clock_);
  const QString out = RecordInto("argv.txt");
  const QString marker1 = dir_.filePath("marker1");
  const QString marker2 = dir_.filePath("marker2");
  // Each of these would create a marker file if a shell saw it. %channel is
  // unquoted in the command: its blanks must not split it, as it is replaced
  // after the command line was split.
  const std::string title = "x\"; touch " + marker1.toStdString() + "; \" $(touch " + marker2.toStdString() + ") `id`";
  // %TITLE is filled from the %title placeholder, so the case of the name does not matter. The
  // quoted recorder path and the quoted "pre %title post" each stay one piece, so four arguments
  // arrive after the program name.
  const NamedEvent event{"Record", {0, "\"" + kRecorder.toStdString() + "\" %TITLE \"pre %title post\" %channel plain", hidden, 0}};

  launcher.Start(event, {{"%title", title}, {"%channel", "Line In 1"}});

  EXPECT_EQ(RecordedArguments(out),
            (std::vector<std::string>{title, "pre " + title + " post", "Line In 1", "plain"}));
  EXPECT_FALSE(QFile::exists(marker1));
  EXPECT_FALSE(QFile::exists(marker2));
  EXPECT_TRUE(activity_.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Visibility, EventLauncherProgramTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Hidden") : std::string("Shown"); });

TEST_F(EventLauncherTest, ProgramThatCannotStartIsReportedWithTheEventName) {
  EventLauncher launcher(activity_, clock_);
  const std::string missing = dir_.filePath("no such program").toStdString();
  launcher.Start({"Broken", {0, "\"" + missing + "\" %title", true, 0}}, {{"%title", "t"}});
  // A command of blanks names no program and counts as a failed start too.
  launcher.Start({"Empty", {0, "   ", true, 0}}, {});
  // Both failures are reported inside Start: no event loop has run in between.
  ASSERT_EQ(activity_.lines.size(), 2u);
  EXPECT_EQ(activity_.lines[0].kind, ActivityKind::Error);
  EXPECT_NE(activity_.lines[0].text.find("\"Broken\""), std::string::npos) << activity_.lines[0].text;
  EXPECT_EQ(activity_.lines[1].kind, ActivityKind::Error);
  EXPECT_NE(activity_.lines[1].text.find("\"Empty\""), std::string::npos) << activity_.lines[1].text;
  EXPECT_EQ(activity_.lines[0].time, clock_.now);
}

TEST_F(EventLauncherTest, WebAddressValuesArePercentEncoded) {
  const struct {
    const char* name;
    std::string command;
    PlaceholderList placeholders;
    const char* expected;
  } cases[] = {
      {"reserved characters", "http://h/log.php?song=%title&pos=%position",
       {{"%title", "A & B/C?D#E=F+G"}, {"%position", "1:23"}},
       "http://h/log.php?song=A%20%26%20B%2FC%3FD%23E%3DF%2BG&pos=1%3A23"},
      {"utf-8 and percent", "HTTPS://h/x?t=%TITLE", {{"%title", "Ü 100%"}}, "HTTPS://h/x?t=%C3%9C%20100%25"},
      {"no placeholders", "  http://h/idlestop.php  ", {{"%date", "1/2/2024"}}, "http://h/idlestop.php"},
  };
  // Reserved characters in the values are encoded, while the ?, & and = of the command itself
  // stay. So & in a title becomes %26 and Ü its two UTF-8 bytes %C3%9C. The scheme keeps its
  // capitals, and blanks around the command are dropped.
  for (const auto& c : cases) {
    EXPECT_TRUE(EventLauncher::IsWebAddress(c.command)) << c.name;
    EXPECT_EQ(EventLauncher::WebAddress(c.command, c.placeholders).toStdString(), c.expected) << c.name;
  }
  EXPECT_FALSE(EventLauncher::IsWebAddress("httpd -k start"));
  EXPECT_FALSE(EventLauncher::IsWebAddress("ftp://h/x"));
}

TEST_F(EventLauncherTest, HiddenWebEventSendsEncodedGetToTheServer) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QByteArray request;
  QTcpSocket* client = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    client = server.nextPendingConnection();
    // A request may arrive in several pieces, so they are collected until the blank line that ends
    // its headers.
    QObject::connect(client, &QTcpSocket::readyRead, [&] { request += client->readAll(); });
  });

  EventLauncher launcher(activity_, clock_);
  const std::string command =
      "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/log.php?song=%title&pos=%position";
  launcher.Start({"Web", {0, command, true, 0}}, {{"%title", "Rock & Roll/ü"}, {"%position", "0:07"}});

  ASSERT_TRUE(WaitFor([&] { return request.contains("\r\n\r\n"); })) << request.toStdString();
  // Still counted because the server has not answered yet; after the answer the count drops to 0.
  EXPECT_EQ(launcher.PendingRequests(), 1);
  const QByteArray firstLine = request.left(request.indexOf("\r\n"));
  EXPECT_EQ(firstLine.toStdString(), "GET /log.php?song=Rock%20%26%20Roll%2F%C3%BC&pos=0%3A07 HTTP/1.1");
  client->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  client->flush();
  // The answer is discarded; only failures are reported.
  QDeadlineTimer settle(300);
  while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(activity_.lines.empty());
  EXPECT_EQ(launcher.PendingRequests(), 0);
}

TEST_F(EventLauncherTest, FailedWebRequestIsReportedAsError) {
  quint16 port = 0;
  {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Remembered before the server closes, which gives a port that was free a moment ago and so
    // should refuse the connection.
    port = server.serverPort();
  }  // closed: nothing listens on the port now
  EventLauncher launcher(activity_, clock_);
  launcher.Start({"Dead hook", {2, "http://127.0.0.1:" + std::to_string(port) + "/idle", true, 0}}, {});
  ASSERT_TRUE(WaitFor([&] { return !activity_.lines.empty(); }));
  EXPECT_EQ(activity_.lines[0].kind, ActivityKind::Error);
  EXPECT_NE(activity_.lines[0].text.find("\"Dead hook\""), std::string::npos) << activity_.lines[0].text;
}

TEST_F(EventLauncherTest, ShownWebEventGoesToTheOpenerAsOneEncodedAddress) {
  // The recorder takes the place of the opener, so no browser starts.
  EventLauncher launcher(activity_, clock_, kRecorder);
  const QString out = RecordInto("opener.txt");
  launcher.Start({"Browse", {3, "https://h/end?d=%date %time", false, 0}}, {{"%date", "1/2/24"}, {"%time", "10:00"}});
  // The blank between %date and %time becomes %20 as well, so the address stays one argument.
  EXPECT_EQ(RecordedArguments(out), (std::vector<std::string>{"https://h/end?d=1%2F2%2F24%2010%3A00"}));
}

}  // namespace
}  // namespace kaz
