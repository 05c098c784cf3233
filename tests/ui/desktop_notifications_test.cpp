// The "Now playing" announcements through a notification service: a stand-in
// for the desktop's service on a bus of the test's own receives them as the
// desktop would, arguments, types and all.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "fake_notification_service.h"
#include "ui/desktop_notifications.h"

using kaz::test::FakeNotificationService;
using kaz::test::NotifyCall;
using kaz::test::PrivateBus;
using kaz::ui::DesktopNotifications;
using Service = DesktopNotifications::Service;


namespace {

// The stand-in runs, and the announcer has found it.
struct Running {
  PrivateBus bus;
  std::unique_ptr<FakeNotificationService> service;
  std::unique_ptr<DesktopNotifications> notifications;

  // Empty when the bus could not be set up.
  QString Prepare(bool start = true) {
    if (bus.Address().isEmpty()) return bus.Error();
    service = std::make_unique<FakeNotificationService>(bus.Address());
    if (start && !service->Start()) return QStringLiteral("the service's name could not be taken");
    notifications = std::make_unique<DesktopNotifications>(bus.Address());
    return {};
  }
  bool WaitFor(Service state, int milliseconds = 5000) {
    return QTest::qWaitFor([&] { return notifications->State() == state; }, milliseconds);
  }
};

#define PREPARE(running, ...)                                    \
  do {                                                           \
    const QString problem = (running).Prepare(__VA_ARGS__);      \
    if (!problem.isEmpty()) QSKIP(qPrintable(problem));          \
  } while (false)

}  // namespace

class DesktopNotificationsTest : public QObject {
  Q_OBJECT

 private slots:
  void anAnnouncementCarriesTheProgramsNamesAndTheTexts() {
    Running r;
    PREPARE(r);
    QVERIFY(r.WaitFor(Service::kReady));
    QVERIFY(r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("Some Band - Great Tune"), 6000));
    QTRY_COMPARE(r.service->calls.size(), std::size_t{1});
    const NotifyCall& call = r.service->calls.front();
    QCOMPARE(call.signature, QStringLiteral("susssasa{sv}i"));
    QCOMPARE(call.appName, QStringLiteral("KaZiderOD"));
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.appIcon, QStringLiteral("io.github.kaziderod.KaZiderOD"));
    QCOMPARE(call.summary, QStringLiteral("Now playing"));
    QCOMPARE(call.body, QStringLiteral("Some Band - Great Tune"));
    QVERIFY(call.actions.isEmpty());
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("io.github.kaziderod.KaZiderOD")},
                            {QStringLiteral("category"), QStringLiteral("x-kaziderod.now-playing")}};
    QCOMPARE(call.hints, hints);
    QCOMPARE(call.timeout, 6000);
    QCOMPARE(r.service->foreignThreadCalls, 0);
    QTRY_COMPARE(r.notifications->LastId(), 100u);
  }

  // Each announcement names the one before it by the id the service gave
  // it, also when it is made before that answer has come.
  void eachAnnouncementReplacesTheOneBefore_data() {
    QTest::addColumn<bool>("waitForAnswers");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("sentBodies");
    QTest::addColumn<QList<int>>("sentReplaces");
    QTest::newRow("one after the other's answer")
        << true << 3 << QStringList{"song 1", "song 2", "song 3"} << QList<int>{0, 100, 101};
    QTest::newRow("two before the first answer") << false << 2 << QStringList{"song 1", "song 2"} << QList<int>{0, 100};
    // The one in between never shows: the newest takes its place in the queue.
    QTest::newRow("three before the first answer")
        << false << 3 << QStringList{"song 1", "song 3"} << QList<int>{0, 100};
  }
  void eachAnnouncementReplacesTheOneBefore() {
    QFETCH(bool, waitForAnswers);
    QFETCH(int, shown);
    QFETCH(QStringList, sentBodies);
    QFETCH(QList<int>, sentReplaces);
    Running r;
    PREPARE(r);
    QVERIFY(r.WaitFor(Service::kReady));
    for (int i = 1; i <= shown; ++i) {
      QVERIFY(r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("song %1").arg(i), 6000));
      if (waitForAnswers) QTRY_COMPARE(r.notifications->LastId(), quint32(99 + i));
    }
    QTRY_COMPARE(r.service->calls.size(), std::size_t(sentBodies.size()));
    // Nothing more comes after the last answer.
    QTRY_COMPARE(r.notifications->LastId(), quint32(99 + sentBodies.size()));
    QTest::qWait(100);
    QCOMPARE(r.service->calls.size(), std::size_t(sentBodies.size()));
    QStringList bodies;
    QList<int> replaces;
    for (const NotifyCall& call : r.service->calls) {
      bodies << call.body;
      replaces << int(call.replacesId);
    }
    QCOMPARE(bodies, sentBodies);
    QCOMPARE(replaces, sentReplaces);
  }

  void theBodyIsEscapedOnlyForAServiceThatReadsMarkup_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    const QString name = QStringLiteral("Tom & Jerry - <Live> \"Encore\"");
    QTest::newRow("plain text") << QStringList{"body", "persistence"} << name;
    QTest::newRow("markup") << QStringList{"body", "body-markup"}
                            << QStringLiteral("Tom &amp; Jerry - &lt;Live&gt; &quot;Encore&quot;");
  }
  void theBodyIsEscapedOnlyForAServiceThatReadsMarkup() {
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    Running r;
    PREPARE(r, false);
    r.service->capabilities = capabilities;
    QVERIFY(r.service->Start());
    QVERIFY(r.WaitFor(Service::kReady));
    QVERIFY(r.notifications->Show(QStringLiteral("Now & then"), QStringLiteral("Tom & Jerry - <Live> \"Encore\""), 6000));
    QTRY_COMPARE(r.service->calls.size(), std::size_t{1});
    QCOMPARE(r.service->calls.front().body, body);
    // The summary is plain text for every service.
    QCOMPARE(r.service->calls.front().summary, QStringLiteral("Now & then"));
  }

  // A failed Notify hands its announcement back once; later ones are not
  // offered to that service again, only to the one that takes its name next.
  void aFailedAnnouncementComesBackOnceAndTheServiceIsLeftUntilReplaced_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("error answer") << int(FakeNotificationService::Answer::kError)
                                  << QString::fromLatin1(FakeNotificationService::kRefusal);
    QTest::newRow("no answer") << int(FakeNotificationService::Answer::kNone) << QString();
  }
  void aFailedAnnouncementComesBackOnceAndTheServiceIsLeftUntilReplaced() {
    QFETCH(int, answer);
    QFETCH(QString, message);
    Running r;
    PREPARE(r);
    r.service->answer = static_cast<FakeNotificationService::Answer>(answer);
    QVERIFY(r.WaitFor(Service::kReady));
    QSignalSpy failed(r.notifications.get(), &DesktopNotifications::failed);
    QVERIFY(r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("song 1"), 6000));
    // Asked before the failure is known: it is the one handed back.
    QVERIFY(r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("song 2"), 6000));
    QVERIFY(failed.wait(DesktopNotifications::kCallTimeoutMilliseconds + 3000));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Now playing"));
    QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("song 2"));
    if (!message.isEmpty()) QCOMPARE(failed.at(0).at(2).toString(), message);
    QVERIFY(!failed.at(0).at(2).toString().isEmpty());
    QCOMPARE(r.notifications->State(), Service::kRefused);

    QVERIFY(!r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("song 3"), 6000));
    QTest::qWait(200);
    QCOMPARE(r.service->calls.size(), std::size_t{1});
    QCOMPARE(failed.count(), 1);

    // The service restarts: a new owner of the name is tried afresh.
    r.service->answer = FakeNotificationService::Answer::kIds;
    r.service->Stop();
    QVERIFY(r.WaitFor(Service::kAbsent));
    QVERIFY(r.service->Start());
    QVERIFY(r.WaitFor(Service::kReady));
    QVERIFY(r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("song 4"), 6000));
    QTRY_COMPARE(r.service->calls.size(), std::size_t{2});
    QCOMPARE(r.service->calls.back().body, QStringLiteral("song 4"));
    QCOMPARE(r.service->calls.back().replacesId, 0u);
  }

  void withoutTheServiceNothingIsSent_data() {
    QTest::addColumn<bool>("reachableBus");
    QTest::newRow("no owner of the name") << true;
    QTest::newRow("no bus") << false;
  }
  void withoutTheServiceNothingIsSent() {
    QFETCH(bool, reachableBus);
    Running r;
    PREPARE(r, false);
    if (!reachableBus)
      r.notifications = std::make_unique<DesktopNotifications>(QStringLiteral("unix:path=/nonexistent/kaz-bus"));
    QVERIFY(r.WaitFor(Service::kAbsent));
    QVERIFY(!r.notifications->Available());
    QVERIFY(!r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("song"), 6000));
    QTest::qWait(100);
    QVERIFY(r.service->calls.empty());
  }

  // The owner of the name is followed: a service started later is used, one
  // that quits is not.
  void aServiceThatComesIsUsedAndOneThatGoesIsNot() {
    Running r;
    PREPARE(r, false);
    QVERIFY(r.WaitFor(Service::kAbsent));
    QVERIFY(r.service->Start());
    QVERIFY(r.WaitFor(Service::kReady));
    QVERIFY(r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("song 1"), 6000));
    QTRY_COMPARE(r.notifications->LastId(), 100u);
    r.service->Stop();
    QVERIFY(r.WaitFor(Service::kAbsent));
    // The id was the old service's.
    QCOMPARE(r.notifications->LastId(), 0u);
    QVERIFY(!r.notifications->Show(QStringLiteral("Now playing"), QStringLiteral("song 2"), 6000));
    QTest::qWait(100);
    QCOMPARE(r.service->calls.size(), std::size_t{1});
  }
};

QTEST_MAIN(DesktopNotificationsTest)
#include "desktop_notifications_test.moc"
