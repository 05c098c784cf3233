// "Generate fingerprint from audio in" and the menu command around it: the
// dialog's layout and texts, when "S&ave && close" may be pressed, the
// running length and the key limit, and what the command leaves behind
// after saving, cancelling or refusing. The engine is played by the test,
// which appends keys to the recording as the recognition step would.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "app/capture_workflow.h"
#include "app/counting_engine_pause.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_wait_dialog.h"
#include "app/fingerprint_library.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"
#include "support/temp_dir.h"
#include "ui/capture_dialog.h"
#include "ui/capture_from_audio_in.h"

using kaz::CaptureWorkflow;
using kaz::FptRecorder;
using kaz::ICaptureRecording;
using kaz::ui::CaptureFromAudioIn;
using kaz::ui::CaptureDialog;

namespace {

// The objects behind the capture command, with fakes for clock, messages, wait window, memory and
// engine. Recorder and tests share the captures list: a recording is in it while it captures and
// is gone from it after a stop. The temporary folder is declared first and so destroyed last,
// after everything that may use files in it. Paths and settings are derived from it, which is
// another reason to keep the order of the members.
struct Fixture {
  Fixture() {
    std::filesystem::create_directories(fpFolder);
    // The setting ends in a slash; a test that points it at another folder has to add one too.
    settings.fingerprintFolder = QString::fromStdString(fpFolder.string() + "/");
  }

  // The recording the command started (the only one in the capture list).
  std::shared_ptr<ICaptureRecording> Recording() const { return captures.empty() ? nullptr : captures.front(); }

  // keys more keys, as the engine appends them: 32 per step.
  static void Append(ICaptureRecording& recording, int keys) {
    // The last step may be shorter: 16107 keys are added as 503 steps of 32 and one of 11.
    const std::vector<std::uint32_t> step(32, 0x5A5A0000u);
    for (int added = 0; added < keys; added += 32) {
      recording.Fingerprint()->AddKeys(std::span(step).first(static_cast<std::size_t>(std::min(32, keys - added))));
    }
  }

  // The order of a directory listing is unspecified. The tests expect at most one file, so the
  // names are not sorted; a test with more would have to do that.
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fpFolder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  kaz::test_support::TempDir dir{"kaz-capture-dialog"};
  const std::filesystem::path fpFolder = dir.Path() / "fp";
  kaz::SettingsModel settings{QString::fromStdString(dir.Path().string())};
  kaz::test::FakeActivitySink activity;
  kaz::test::FakeClock clock;
  kaz::test::FakeWaitDialog wait;
  kaz::test::FakeMessageBox messages;
  kaz::test::FakeClipView clips;
  kaz::test::FakeMemoryStatus memory;
  kaz::test::CountingEnginePause engine;
  kaz::RecursiveMutex engineLock;
  std::vector<std::shared_ptr<ICaptureRecording>> captures;
  FptRecorder recorder{captures, engine, engineLock};
  kaz::FingerprintLibrary library{{activity, clock, wait, messages, clips, engine, memory}, settings};
  CaptureWorkflow workflow{{messages, wait}, recorder, library, settings};
};

// The dialog on a recording that captures, shown the way the command shows
// it but not modally.
struct ShownDialog {
  // The recording is declared before the dialog and so started before the dialog receives it.
  // Holding the pointer here keeps the recording readable after a stop has taken it out of the
  // captures list.
  explicit ShownDialog(Fixture& f) : recording(f.workflow.StartRecording()), dialog(f.recorder, recording) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
  }
  std::shared_ptr<ICaptureRecording> recording;
  CaptureDialog dialog;
};

// A label with that object name must exist below parent, since the result of the search is used
// without a check.
QString LabelText(QWidget& parent, const char* name) { return parent.findChild<QLabel*>(name)->text(); }

}  // namespace

// Covers the dialog alone, through ShownDialog, and then the whole command, through
// CaptureFromAudioIn. The tests of the command pass a function that plays the user in place of the
// modal loop; the last one runs the real loop.
class CaptureDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void LayoutAndTextsAreTheDialogs() {
    Fixture f;
    auto recording = f.workflow.StartRecording();
    // Built but not shown, so that the state before the first tick can be checked.
    CaptureDialog dialog(f.recorder, recording);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Generate fingerprint from audio in"));
    QCOMPARE(LabelText(dialog, "Label4"),
             QStringLiteral("Capturing is in progress. In the meantime you may enter information about the sound "
                            "clip \nthat you are recording."));
    QCOMPARE(dialog.findChild<QGroupBox*>("GroupBox1")->title(), QStringLiteral("Information about sound clip"));
    QCOMPARE(LabelText(dialog, "Label2"),
             QStringLiteral("Enter the artists name and the song title, separated by a \" - \":"));
    auto* nameLabel = dialog.findChild<QLabel*>("Label1");
    QCOMPARE(nameLabel->text(), QStringLiteral("Artist - song title:"));
    // The buddy is the field that the label hands the focus to.
    QCOMPARE(nameLabel->buddy(), static_cast<QWidget*>(&dialog.NameEdit()));
    QCOMPARE(LabelText(dialog, "Label3"), QStringLiteral("When the song has finished playing choose one of these actions:"));
    QCOMPARE(dialog.StopButton().text(), QStringLiteral("&Stop capturing"));
    QCOMPARE(dialog.SaveButton().text(), QStringLiteral("S&ave && close"));
    QCOMPARE(dialog.CancelButton().text(), QStringLiteral("&Cancel"));
    QVERIFY(dialog.StopButton().isDefault());
    QVERIFY(dialog.StopButton().isEnabled());
    QVERIFY(!dialog.SaveButton().isDefault());
    QVERIFY(!dialog.SaveButton().isEnabled());
    QVERIFY(dialog.NameEdit().text().isEmpty());
    QVERIFY(dialog.findChild<QStatusBar*>("StatusBar1") != nullptr);
    QVERIFY2(!dialog.TimerActive(), "the timer waits for the dialog to show");
    // The disabled "S&ave && close" says why.
    QCOMPARE(dialog.SaveButton().toolTip(), QStringLiteral("Stop capturing to save the recording."));
    QVERIFY(dialog.findChild<QLabel*>("SaveHint") != nullptr);
    QCOMPARE(dialog.HintText(), QString());
  }

  void ShowingStartsTheTimerAndTicksAtOnce() {
    Fixture f;
    ShownDialog shown(f);
    QVERIFY(shown.dialog.TimerActive());
    // No call to ShowProgress comes before this: showing the dialog has already written the first
    // status.
    QCOMPARE(shown.dialog.StatusText(), QStringLiteral("Capturing in progress... [0:00] - max 25 min"));
    // 187 s of keys: 187 * 11025 / 128 = 16107 keys (186.99 s).
    Fixture::Append(*shown.recording, 16107);
    // Called directly in place of a timer tick, so the test need not wait for one.
    shown.dialog.ShowProgress();
    QCOMPARE(shown.dialog.StatusText(), QStringLiteral("Capturing in progress... [3:07] - max 25 min"));
    // The application has no focus widget until one of its windows is active, so this wait has to
    // come before the next check.
    QVERIFY(QTest::qWaitForWindowActive(&shown.dialog));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&shown.dialog.NameEdit()));
    shown.dialog.hide();
    QVERIFY2(!shown.dialog.TimerActive(), "hiding stops the timer");
  }

  void SaveNeedsANameAndAStop_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saveEnabled");
    QTest::newRow("capturing, no name") << false << QString() << false;
    QTest::newRow("capturing, named") << false << QStringLiteral("Band - Song") << false;
    QTest::newRow("stopped, no name") << true << QString() << false;
    // One character is enough; the name need not follow the "Artist - song title" pattern.
    QTest::newRow("stopped, one character") << true << QStringLiteral("B") << true;
  }

  void SaveNeedsANameAndAStop() {
    QFETCH(bool, stop);
    QFETCH(QString, typed);
    QFETCH(bool, saveEnabled);
    Fixture f;
    ShownDialog shown(f);
    // The stop comes before the typing here, whereas the tests that save type first as well.
    // Either order must enable the button.
    if (stop) QTest::mouseClick(&shown.dialog.StopButton(), Qt::LeftButton);
    QTest::keyClicks(&shown.dialog.NameEdit(), typed);
    QCOMPARE(shown.dialog.SaveButton().isEnabled(), saveEnabled);
  }

  void StoppingWithoutANameWaitsForOneInTheField() {
    Fixture f;
    ShownDialog shown(f);
    Fixture::Append(*shown.recording, 320);
    QTest::mouseClick(&shown.dialog.StopButton(), Qt::LeftButton);
    QCOMPARE(shown.dialog.StatusText(), QStringLiteral("Capturing stopped"));
    QVERIFY(!shown.dialog.TimerActive());
    QVERIFY(!shown.dialog.StopButton().isEnabled());
    QVERIFY(!shown.dialog.StopButton().isDefault());
    QVERIFY(shown.dialog.SaveButton().isDefault());
    QVERIFY(!shown.dialog.SaveButton().isEnabled());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&shown.dialog.NameEdit()));
    // QCOMPARE wants the same type on both sides, hence the explicit std::uint8_t.
    QCOMPARE(shown.recording->IsActive(), std::uint8_t{0});
    // The recorder has let go of the recording, but the test's own pointer still reaches its 320
    // keys.
    QVERIFY(f.captures.empty());
    QCOMPARE(shown.recording->Fingerprint()->KeyCount(), 320);
    // Why "S&ave && close" cannot be pressed yet, in its tool tip and under
    // the buttons.
    QCOMPARE(shown.dialog.HintText(), QStringLiteral("Enter a name to save the recording."));
    QCOMPARE(shown.dialog.SaveButton().toolTip(), QStringLiteral("Enter a name to save the recording."));
    QTest::keyClicks(&shown.dialog.NameEdit(), "X");
    QVERIFY(shown.dialog.SaveButton().isEnabled());
    QCOMPARE(shown.dialog.HintText(), QString());
    QCOMPARE(shown.dialog.SaveButton().toolTip(), QString());
    // The button follows the field in both directions: emptying it after the stop disables saving
    // again and brings the hint back.
    shown.dialog.NameEdit().clear();
    QVERIFY(!shown.dialog.SaveButton().isEnabled());
    QCOMPARE(shown.dialog.HintText(), QStringLiteral("Enter a name to save the recording."));
  }

  // After a stop the dialog no longer says that capturing goes on: it says
  // how much was recorded and what is left to do.
  void AfterAStopTheIntroSaysWhatWasRecorded() {
    Fixture f;
    ShownDialog shown(f);
    QVERIFY(shown.dialog.IntroText().startsWith(QStringLiteral("Capturing is in progress.")));
    // The keys go in before the stop, as the intro takes the length from what was recorded: 16107
    // keys read as 3:07.
    Fixture::Append(*shown.recording, 16107);
    QTest::mouseClick(&shown.dialog.StopButton(), Qt::LeftButton);
    QCOMPARE(shown.dialog.IntroText(),
             QStringLiteral("Capturing has stopped; the recording holds 3:07 of audio. Enter the name of the sound "
                            "clip \nand save it, or cancel to discard the recording."));
    QCOMPARE(LabelText(shown.dialog, "Label4"), shown.dialog.IntroText());
    QCOMPARE(shown.dialog.StatusText(), QStringLiteral("Capturing stopped"));
  }

  // The key limit stops capturing too; the intro follows.
  void TheKeyLimitStopChangesTheIntroToo() {
    Fixture f;
    ShownDialog shown(f);
    // One step past the limit is 32 * 128 / 11025 = 0.37 s more, and the text still says 25:19.
    Fixture::Append(*shown.recording, FptRecorder::kMaxKeys + 32);
    shown.dialog.ShowProgress();
    QVERIFY(shown.dialog.IntroText().startsWith(QStringLiteral("Capturing has stopped; the recording holds 25:19")));
  }

  void PastTheKeyLimitTheNextTickStops() {
    Fixture f;
    ShownDialog shown(f);
    Fixture::Append(*shown.recording, FptRecorder::kMaxKeys);
    // The limit itself is still allowed; only a count above it makes the tick stop the capture.
    shown.dialog.ShowProgress();
    QCOMPARE(shown.dialog.StatusText(), QStringLiteral("Capturing in progress... [25:19] - max 25 min"));
    QVERIFY2(shown.dialog.StopButton().isEnabled(), "exactly the limit still captures");
    QCOMPARE(f.captures.size(), std::size_t{1});
    // The next step of the engine passes the limit.
    Fixture::Append(*shown.recording, 32);
    // The keys alone do not stop anything. The check is made when the dialog updates its progress.
    shown.dialog.ShowProgress();
    QCOMPARE(shown.dialog.StatusText(), QStringLiteral("Capturing stopped"));
    QVERIFY(!shown.dialog.StopButton().isEnabled());
    QVERIFY(!shown.dialog.TimerActive());
    QVERIFY(f.captures.empty());
    QCOMPARE(shown.recording->IsActive(), std::uint8_t{0});
    QVERIFY(shown.recording->Fingerprint()->KeyCount() < 131072);
  }

  void SaveAndCloseSavesUnderTheTypedName() {
    Fixture f;
    int runs = 0;
    // The second argument tells whether a channel is active. The last one gets the finished dialog
    // instead of the modal loop, acts as the user and returns the dialog's result, from which the
    // command goes on.
    CaptureFromAudioIn command(f.workflow, [] { return true; }, nullptr, [&](CaptureDialog& dialog) {
      ++runs;
      dialog.show();
      // Recording() has to be called before the stop, which empties the captures list; afterwards
      // it returns null.
      Fixture::Append(*f.Recording(), 96);
      QTest::keyClicks(&dialog.NameEdit(), "AC:DC - Live");
      QTest::mouseClick(&dialog.StopButton(), Qt::LeftButton);
      QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
      return dialog.result();
    });
    const auto saved = command.Run();
    QCOMPARE(runs, 1);
    QVERIFY(saved.has_value());
    QCOMPARE(f.messages.asked, std::vector<std::string>{"Click OK to start recording."});
    QCOMPARE(saved->keyCount, 96);
    // The colon becomes an underscore in the file name only. The name stored in the file and the
    // one in the song list keep it, as the next two checks show.
    QCOMPARE(f.FilesInFolder(), std::vector<std::string>{"AC_DC - Live.kaf"});
    QCOMPARE(kaz::ReadFingerprintFile(f.fpFolder / "AC_DC - Live.kaf")->Name(), std::string("AC:DC - Live"));
    QVERIFY(f.library.SongList().FindByName("AC:DC - Live") >= 0);
    QVERIFY(f.captures.empty());
    QVERIFY(f.engine.Balanced());
  }

  void EndingWithoutSavingLeavesNothing_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("cancel button") << 0;
    QTest::newRow("escape") << 1;
    QTest::newRow("close box") << 2;
    QTest::newRow("save result without a name") << 3;
  }

  void EndingWithoutSavingLeavesNothing() {
    QFETCH(int, how);
    // The fourth case ends the dialog directly and not through a cancel, so no discard question is
    // expected there.
    const bool asks = how != 3;
    Fixture f;
    std::shared_ptr<ICaptureRecording> recording;
    CaptureFromAudioIn command(f.workflow, [] { return true; }, nullptr, [&](CaptureDialog& dialog) {
      // Kept in the test because the list no longer holds the recording once the command has
      // ended.
      recording = f.Recording();
      dialog.show();
      Fixture::Append(*recording, 64);
      // The fourth case leaves the name empty, which is what makes its Accepted result unusable.
      if (how != 3) QTest::keyClicks(&dialog.NameEdit(), "Band - Song");
      switch (how) {
        case 0:
          QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
          break;
        case 1:
          QTest::keyClick(&dialog, Qt::Key_Escape);
          break;
        case 2:
          dialog.close();
          break;
        default:
          // Goes past the buttons: "S&ave && close" is disabled at this point, but the result
          // claims a save. The command must not trust that result without a name.
          dialog.done(QDialog::Accepted);
      }
      return dialog.result();
    });
    QVERIFY(!command.Run().has_value());
    QVERIFY(recording != nullptr);
    QCOMPARE(recording->IsActive(), std::uint8_t{0});
    QVERIFY(f.captures.empty());
    QVERIFY(f.FilesInFolder().empty());
    QCOMPARE(f.library.SongList().NamedCount(), 0);
    // Plain messages are collected in shown, questions that need an answer in asked.
    QVERIFY(f.messages.shown.empty());
    // Keys are never thrown away without an OK.
    std::vector<std::string> asked{"Click OK to start recording."};
    // The text comes from the dialog's own function for the 64 keys that were appended; the
    // wording itself is checked in ADiscardNeedsAnOk.
    if (asks) asked.push_back(CaptureDialog::DiscardQuestion(64).toStdString());
    QCOMPARE(f.messages.asked, asked);
    QVERIFY(f.engine.Balanced());
  }

  // Cancelling a recording that holds keys asks first; Cancel in that
  // question keeps the dialog and the recording, which can still be saved.
  void ADiscardNeedsAnOk_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("cancel button") << 0;
    QTest::newRow("escape") << 1;
    QTest::newRow("close box") << 2;
  }
  void ADiscardNeedsAnOk() {
    QFETCH(int, how);
    Fixture f;
    bool openAfterNo = false;
    CaptureFromAudioIn command(f.workflow, [] { return true; }, nullptr, [&](CaptureDialog& dialog) {
      dialog.show();
      (void)QTest::qWaitForWindowExposed(&dialog);
      // 860 keys are 860 * 128 / 11025 = 9.98 s, which the question gives as 0:10.
      Fixture::Append(*f.Recording(), 860);
      QTest::mouseClick(&dialog.StopButton(), Qt::LeftButton);
      // Changed only now, because the question before the start uses the same answer: set any
      // earlier, it would refuse the recording and no dialog would appear.
      f.messages.answer = false;
      switch (how) {
        case 0:
          QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
          break;
        case 1:
          QTest::keyClick(&dialog, Qt::Key_Escape);
          break;
        default:
          dialog.close();
      }
      // Noted here and checked after Run, since a successful save closes the dialog.
      openAfterNo = dialog.isVisible();
      // The recording was stopped before the refused discard, so a name is all that is still
      // needed to save it.
      QTest::keyClicks(&dialog.NameEdit(), "Band - Song");
      QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
      return dialog.result();
    });
    const auto saved = command.Run();
    QVERIFY(openAfterNo);
    QCOMPARE(f.messages.asked,
             (std::vector<std::string>{"Click OK to start recording.", "Discard the recording of 0:10 without saving it?"}));
    QVERIFY(saved.has_value());
    QCOMPARE(saved->keyCount, 860);
    QCOMPARE(f.FilesInFolder(), std::vector<std::string>{"Band - Song.kaf"});
  }

  // Nothing recorded, nothing to lose: no question.
  void CancellingAnEmptyRecordingAsksNothing() {
    Fixture f;
    CaptureFromAudioIn command(f.workflow, [] { return true; }, nullptr, [&](CaptureDialog& dialog) {
      dialog.show();
      // No keys were appended, so the cancel goes through with only the start question on record.
      QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
      return dialog.result();
    });
    QVERIFY(!command.Run().has_value());
    QCOMPARE(f.messages.asked, std::vector<std::string>{"Click OK to start recording."});
  }

  // A name that is taken — by a fingerprint in memory, or by a file in the
  // fingerprint folder that saving would replace — is refused with the
  // dialog and the recording kept; another name then saves.
  void ATakenNameKeepsTheDialogAndTheRecording_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // The name is taken in memory here. The file exists as well, yet the message speaks of the
    // loaded fingerprint, so that check wins.
    QTest::newRow("loaded fingerprint") << true << "Band - Song"
                                        << "A fingerprint named \"Band - Song\" is already loaded. Please enter "
                                           "another name.";
    // An empty message stands for the one about the file. It contains the temporary path and can
    // only be put together while the test runs.
    QTest::newRow("file in the folder") << false << "Band - Song" << "";
    // The typed name differs from the stored one, "Band_ Song", but both lead to the file "Band_
    // Song.kaf", so saving would replace it.
    QTest::newRow("same file name, other name") << false << "Band: Song" << "";
  }
  void ATakenNameKeepsTheDialogAndTheRecording() {
    QFETCH(bool, loaded);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Fixture f;
    const std::filesystem::path existing = f.fpFolder / (typed == "Band: Song" ? "Band_ Song.kaf" : "Band - Song.kaf");
    {
      kaz::FingerprintData other;
      // Fifty keys against the 96 of the new recording: the key count read at the end tells which
      // of the two the file holds.
      const std::vector<std::uint32_t> keys(50, 0x12345678u);
      other.AddKeys(keys);
      kaz::WriteFingerprintFile(other, typed == "Band: Song" ? "Band_ Song" : "Band - Song", existing);
    }
    if (loaded) QVERIFY(f.library.LoadFingerprintFile(existing) >= 0);
    if (message.isEmpty()) {
      message = QStringLiteral("The fingerprint file \"%1\" already exists. Please enter another name.")
                    .arg(QString::fromStdString(existing.string()));
    }
    // Together with the key count at the end, this shows that the refused save did not touch the
    // file.
    const auto bytesBefore = std::filesystem::file_size(existing);
    bool openAfterRefusal = false;
    QString hintAfterRefusal;
    QString selectedAfterRefusal;
    int keysAfterRefusal = 0;
    // The expected hint is empty, just like a fresh QString. The placeholder makes the test fail
    // if the line that fetches the hint is never reached.
    QString hintAfterEdit = QStringLiteral("(not seen)");
    CaptureFromAudioIn command(f.workflow, [] { return true; }, nullptr, [&](CaptureDialog& dialog) {
      // Fetched before the stop and held, because the key count is read after the recording has
      // left the list.
      const std::shared_ptr<ICaptureRecording> recording = f.Recording();
      dialog.show();
      Fixture::Append(*recording, 96);
      QTest::keyClicks(&dialog.NameEdit(), typed);
      QTest::mouseClick(&dialog.StopButton(), Qt::LeftButton);
      QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
      openAfterRefusal = dialog.isVisible();
      hintAfterRefusal = dialog.HintText();
      selectedAfterRefusal = dialog.NameEdit().selectedText();
      keysAfterRefusal = recording->Fingerprint()->KeyCount();
      // The refused name is still selected, so typing replaces it. Without the selection the new
      // text would be added to the old, and the name saved below would not match.
      QTest::keyClicks(&dialog.NameEdit(), "Band - Other Song");
      hintAfterEdit = dialog.HintText();
      QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
      return dialog.result();
    });
    const auto saved = command.Run();

    QVERIFY(openAfterRefusal);
    QCOMPARE(keysAfterRefusal, 96);
    QCOMPARE(f.messages.shown, std::vector<std::string>{message.toStdString()});
    QCOMPARE(hintAfterRefusal, QStringLiteral("This name is taken: enter another name."));
    QCOMPARE(selectedAfterRefusal, typed);
    QCOMPARE(hintAfterEdit, QString());
    QVERIFY2(f.captures.empty(), "stopped before saving");
    QCOMPARE(std::filesystem::file_size(existing), bytesBefore);
    QVERIFY(saved.has_value());
    QCOMPARE(saved->keyCount, 96);
    QCOMPARE(saved->name, std::string("Band - Other Song"));
    QVERIFY(f.library.SongList().FindByName("Band - Other Song") >= 0);
    QCOMPARE(kaz::ReadFingerprintFile(existing)->KeyCount(), 50);
    // Nothing asked besides the start: the save was not a discard.
    QCOMPARE(f.messages.asked, std::vector<std::string>{"Click OK to start recording."});
    QVERIFY(f.engine.Balanced());
  }

  // A file that cannot be written leaves the dialog and the keys for
  // another try.
  void AFailedWriteKeepsTheRecording() {
    Fixture f;
    // The folder is not created yet, so the first save has nowhere to write its file.
    const std::filesystem::path folder = f.fpFolder / "later";
    f.settings.fingerprintFolder = QString::fromStdString(folder.string() + "/");
    bool openAfterFailure = false;
    QString hint;
    CaptureFromAudioIn command(f.workflow, [] { return true; }, nullptr, [&](CaptureDialog& dialog) {
      dialog.show();
      Fixture::Append(*f.Recording(), 64);
      QTest::keyClicks(&dialog.NameEdit(), "Band - Song");
      QTest::mouseClick(&dialog.StopButton(), Qt::LeftButton);
      QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
      openAfterFailure = dialog.isVisible();
      hint = dialog.HintText();
      // With the folder in place the same button saves, without another recording and without
      // typing the name again.
      std::filesystem::create_directories(folder);
      QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
      return dialog.result();
    });
    const auto saved = command.Run();
    QVERIFY(openAfterFailure);
    QCOMPARE(hint, QStringLiteral("Not saved: the recording is kept until it is saved or discarded."));
    // The failed attempt gave one message and the successful one none.
    QCOMPARE(f.messages.shown.size(), std::size_t{1});
    QVERIFY(saved.has_value());
    QCOMPARE(saved->keyCount, 64);
    QVERIFY(std::filesystem::exists(folder / "Band - Song.kaf"));
  }

  void RefusedChecksShowNoDialog_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("message");
    // Each row lets exactly one of the three checks fail, so the message can be traced to that
    // check.
    QTest::newRow("busy") << true << true << true << QStringLiteral("There are currently other tasks running");
    QTest::newRow("no active channel") << false << false << true
                                       << QStringLiteral("There are currently no active channels. \nFingerprints can "
                                                         "only be captured from active channels.");
    QTest::newRow("not confirmed") << false << true << false << QString();
  }

  void RefusedChecksShowNoDialog() {
    QFETCH(bool, busy);
    QFETCH(bool, active);
    QFETCH(bool, answer);
    QFETCH(QString, message);
    Fixture f;
    // A wait window that is showing is how the command learns that another task runs.
    f.wait.showing = busy;
    f.messages.answer = answer;
    int runs = 0;
    // The function would report Accepted, so a dialog run by mistake shows up in the counter and
    // not as a cancel.
    CaptureFromAudioIn command(f.workflow, [&] { return active; }, nullptr, [&](CaptureDialog&) {
      ++runs;
      return int{QDialog::Accepted};
    });
    QVERIFY(!command.Run().has_value());
    QCOMPARE(runs, 0);
    QVERIFY(f.captures.empty());
    // Whoever declines the start question knows why nothing happens, so no message is expected.
    if (message.isEmpty()) {
      QVERIFY(f.messages.shown.empty());
    } else {
      QCOMPARE(f.messages.shown, std::vector<std::string>{message.toStdString()});
    }
  }

  void TheRealModalDialogSavesByKeyboard() {
    Fixture f;
    // Played into the running modal dialog: a name, Enter stops capturing
    // (the default button), Enter again saves (now the default).
    QTimer::singleShot(0, [&] {
      // The timer is set before Run, which blocks, and fires inside the dialog's own event loop.
      // Only then is there an active modal widget to find. A failed check here leaves just this
      // function, and the dialog would stay open.
      auto* dialog = qobject_cast<CaptureDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      Fixture::Append(*f.Recording(), 64);
      QTest::keyClicks(&dialog->NameEdit(), "Band - Song");
      // The line edit passes Return on to the dialog, which presses its default button. That is
      // "&Stop capturing" first and "S&ave && close" after the stop, so the same key does two
      // things.
      QTest::keyClick(&dialog->NameEdit(), Qt::Key_Return);
      QCOMPARE(dialog->StatusText(), QStringLiteral("Capturing stopped"));
      QTest::keyClick(&dialog->NameEdit(), Qt::Key_Return);
    });
    // Without the last argument the command runs the dialog modally, as in the program.
    CaptureFromAudioIn command(f.workflow, [] { return true; });
    const auto saved = command.Run();
    QVERIFY(saved.has_value());
    QCOMPARE(saved->keyCount, 64);
    QCOMPARE(f.FilesInFolder(), std::vector<std::string>{"Band - Song.kaf"});
  }
};

QTEST_MAIN(CaptureDialogTest)
#include "capture_dialog_test.moc"
