/*
 * Checks the alert layer. TQKitRunAlert, TQKitAskQuestion and TQKitShowNoticeBox turn their
 * arguments into a TQKitAlertRequest for the current responder. The scripted responder records
 * each request, answers it by title, and can hold answers back to test blocking and thread
 * hand-off. The second fixture drives the real TQKitDialogResponder, which shows a QMessageBox as
 * a window-modal sheet on the window and reports one TQKitAlertAnswer through the completion.
 */
#include "platform/tqkit-ui/TQKitAlerts.h"
#include "platform/tqkit-ui/TQKitDialogResponder.h"
#include "platform/tqkit-ui/TQKitWindowSheet.h"
#include "tests/support/QtTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using sonvale::test::pumpUntil;
using sonvale::test::scriptedResponder;

namespace {

class TQKitAlertsTest : public ::testing::Test {
protected:
    // The scripted responder is shared across tests, so it is reset to leave only this test's
    // requests and answers.
    void SetUp() override { scriptedResponder().reset(); }

    QMainWindow window_;
};

QStringList buttonTitles(const TQKitAlertRequest& request)
{
    // Each button becomes "title=code", for example "Yes=100".
    QStringList titles;
    for (const TQKitAlertRequest::Button& button : request.buttons)
        titles.append(button.title + u"="_s + QString::number(button.code));
    return titles;
}

TEST_F(TQKitAlertsTest, AlertDictionaryBecomesARequestAndTheAnswerIsReturned)
{
    // Scripts the answer: button code 102, check box not ticked.
    scriptedResponder().answerTitle(u"Current folder or subfolders are not writable"_s, {102, false});
    const QVariantMap description{
        {u"title"_s, u"Current folder or subfolders are not writable"_s},
        {u"message"_s, u"Cannot write destination files to current folder."_s},
        {u"defaultButton"_s, u"Yes"_s},
        {u"alternateButton"_s, QVariant()}, // absent, as a null in the dictionary
        {u"otherButton"_s, u"Stop"_s},
        {u"defaultButtonHint"_s, u"Convert into the default folder"_s},
        {u"flags"_s, 4},
    };
    // Answer 102 maps back to kTQKitAlertOtherButton, since Stop was the dictionary's other
    // button.
    EXPECT_EQ(TQKitRunAlert(&window_, description), kTQKitAlertOtherButton);

    ASSERT_EQ(scriptedResponder().requests().size(), 1);
    const TQKitAlertRequest& request = scriptedResponder().requests().first();
    EXPECT_EQ(request.kind, TQKitAlertRequest::Kind::Alert);
    EXPECT_EQ(request.parent, &window_);
    EXPECT_EQ(request.message, u"Cannot write destination files to current folder."_s);
    // The null alternate button adds no button, yet the other button keeps code 102: default is
    // 100 and other 102.
    EXPECT_EQ(buttonTitles(request), (QStringList{u"Yes=100"_s, u"Stop=102"_s}));
    EXPECT_EQ(request.buttons.first().hint, u"Convert into the default folder"_s);
    EXPECT_TRUE(request.modal);
    EXPECT_FALSE(request.showsSuppressionBox); // flags 4 has no check box

    // Flags 5 add the check box; without buttons there is an "OK".
    TQKitRunAlert(nullptr, {{u"title"_s, u"T"_s}, {u"flags"_s, 5}});
    EXPECT_TRUE(scriptedResponder().requests().last().showsSuppressionBox);
    EXPECT_EQ(buttonTitles(scriptedResponder().requests().last()), QStringList{u"OK=100"_s});
}

TEST_F(TQKitAlertsTest, WithACompletionTheAnswerComesLaterOnTheMainThread)
{
    scriptedResponder().answerTitle(u"Close Progress Window"_s, {kTQKitQuestionConfirmed, true});
    int result = -1;
    bool suppressed = false;
    const int returned = TQKitAskQuestion(&window_, u"Close Progress Window"_s,
                                          u"Would you like to close the Progress Window?"_s, 1,
                                          [&](int button, bool suppression) {
                                              result = button;
                                              suppressed = suppression;
                                          });
    // With a completion the call returns kTQKitAlertPending at once and reports the answer through
    // the completion.
    EXPECT_EQ(returned, kTQKitAlertPending);
    EXPECT_EQ(result, -1); // never from inside the call
    ASSERT_TRUE(pumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, kTQKitQuestionConfirmed);
    EXPECT_TRUE(suppressed);
    // Flags 1 on this question give the check box, and the scripted true comes back as suppressed.
    EXPECT_TRUE(scriptedResponder().requests().first().showsSuppressionBox);
    // A question's buttons are Yes and No with codes 5 and 6.
    EXPECT_EQ(buttonTitles(scriptedResponder().requests().first()),
              (QStringList{u"Yes=5"_s, u"No=6"_s}));

    bool noticed = false;
    TQKitShowNoticeBox(nullptr, u"Clear Caches"_s, u"Caches have been successfully cleared."_s, 10,
                       [&] { noticed = true; });
    ASSERT_TRUE(pumpUntil([&] { return noticed; }));
    EXPECT_EQ(scriptedResponder().requests().last().kind, TQKitAlertRequest::Kind::Notice);
    // The notice's flags reach the request unchanged.
    EXPECT_EQ(scriptedResponder().requests().last().flags, 10);
}

TEST_F(TQKitAlertsTest, QuestionFromAWorkerIsAnsweredWhileTheMainThreadKeepsRunning)
{
    // Answers are held until releaseHeld, so the worker's question stays open.
    scriptedResponder().holdAnswers(true);
    scriptedResponder().answerTitle(u"No files found"_s, {kTQKitQuestionConfirmed, false});
    QThread* const mainThread = QThread::currentThread();

    std::atomic<int> workerResult{-1};
    std::atomic<bool> completionOnMainThread{false};
    std::thread worker([&] {
        // The call blocks the worker until an answer arrives; workerResult stays -1 meanwhile.
        workerResult = TQKitAskQuestion(&window_, u"No files found"_s,
                                        u"Would you like to accept all files for further conversion?"_s, 4,
                                        [&](int, bool) {
                                            completionOnMainThread = QThread::currentThread() == mainThread;
                                        });
    });

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { ++ticks; });
    timer.start(1);
    ASSERT_TRUE(pumpUntil([&] { return scriptedResponder().heldCount() == 1; }));
    const int ticksWhenAsked = ticks;
    // The timer keeps ticking while the question is open, which shows the main thread's event loop
    // still runs.
    ASSERT_TRUE(pumpUntil([&] { return ticks >= ticksWhenAsked + 5; }));
    EXPECT_EQ(workerResult.load(), -1); // the worker is still waiting for its answer

    scriptedResponder().releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return workerResult.load() != -1; }));
    worker.join();
    EXPECT_EQ(workerResult.load(), kTQKitQuestionConfirmed);
    // The completion runs on the main thread even though the question came from a worker.
    EXPECT_TRUE(completionOnMainThread.load());
    // A question from a worker is not shown modal.
    EXPECT_FALSE(scriptedResponder().requests().first().modal);
}

// The real dialogs, driven as a person would drive them, without waiting in a nested loop.
class TQKitDialogResponderTest : public ::testing::Test {
protected:
    // The box is created as a child of the window, so it is found there.
    QMessageBox* openBox() { return window_.findChild<QMessageBox*>(); }

    QAbstractButton* button(QMessageBox* box, const QString& title)
    {
        for (QAbstractButton* candidate : box->buttons()) {
            // Mnemonic markers are stripped before comparing, since the dialog adds & to its
            // titles.
            if (QString(candidate->text()).remove(u'&') == title)
                return candidate;
        }
        return nullptr;
    }

    QMainWindow window_;
    TQKitDialogResponder dialogs_;
};

TEST_F(TQKitDialogResponderTest, SheetAnswersTheChosenButtonAndCheckBox)
{
    window_.show();
    TQKitAlertRequest request;
    request.parent = &window_;
    request.title = u"Limit duration"_s;
    // Each button is a title, a code and an empty hint.
    request.buttons = {{u"Continue"_s, 100, {}}, {u"Settings..."_s, 101, {}}, {u"Stop"_s, 102, {}}};
    request.showsSuppressionBox = true;
    QLineEdit accessory;
    request.accessoryView = &accessory;

    std::optional<TQKitAlertAnswer> answer;
    int endedWith = -1;
    QObject::connect(TQKitWindowSheet::of(&window_), &TQKitWindowSheet::sheetEnded, &window_,
                     [&](int code) { endedWith = code; });
    dialogs_.present(request, [&](const TQKitAlertAnswer& given) { answer = given; });

    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    // The box is attached to the window as a window-modal sheet, and the last button, Stop,
    // answers Escape.
    EXPECT_TRUE(TQKitWindowHasSheet(&window_));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->escapeButton(), button(box, u"Stop"_s));
    // Roles place the buttons in the order of the desktop's dialogs: the default one as accept, the
    // escape one as reject, any other as a further action.
    EXPECT_EQ(box->buttonRole(button(box, u"Continue"_s)), QMessageBox::AcceptRole);
    EXPECT_EQ(box->buttonRole(button(box, u"Settings..."_s)), QMessageBox::ActionRole);
    EXPECT_EQ(box->buttonRole(button(box, u"Stop"_s)), QMessageBox::RejectRole);
    // Every button and the check box have an Alt letter, none the same.
    QStringList altKeys;
    // Every button plus the check box is checked.
    for (const QAbstractButton* control : box->buttons() + QList<QAbstractButton*>{box->checkBox()}) {
        const QKeySequence key = QKeySequence::mnemonic(control->text());
        EXPECT_FALSE(key.isEmpty()) << control->text().toStdString();
        altKeys.append(key.toString());
    }
    altKeys.removeDuplicates();
    // After duplicates are removed the count still equals buttons plus check box, so no two
    // controls share an Alt letter.
    EXPECT_EQ(altKeys.size(), box->buttons().size() + 1) << altKeys.join(u' ').toStdString();
    // The accessory view starts where the texts and the check box do, right of the icon.
    const auto* text = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
    ASSERT_NE(text, nullptr);
    // Positions are compared only once the box is visible.
    ASSERT_TRUE(pumpUntil([&] { return box->isVisible(); }));
    EXPECT_EQ(accessory.mapTo(box, QPoint(0, 0)).x(), text->mapTo(box, QPoint(0, 0)).x());
    EXPECT_EQ(box->checkBox()->mapTo(box, QPoint(0, 0)).x(), text->mapTo(box, QPoint(0, 0)).x());
    sonvale::test::saveScreenshot(box, u"alert-sheet"_s);

    // Ticking the box and clicking Settings must give code 101 with suppressed set, and must end
    // the sheet.
    box->checkBox()->setChecked(true);
    button(box, u"Settings..."_s)->click();
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value() && !openBox(); }));
    EXPECT_EQ(answer->button, 101);
    EXPECT_TRUE(answer->suppressed);
    EXPECT_FALSE(TQKitWindowHasSheet(&window_));
    EXPECT_NE(endedWith, -1);
    // The box does not keep the accessory view, so it is not deleted with the box.
    EXPECT_EQ(accessory.parent(), nullptr); // the accessory view stays the caller's
}

TEST_F(TQKitDialogResponderTest, ARefusedDefaultButtonKeepsTheBoxWithItsAccessoryView)
{
    window_.show();
    QLineEdit accessory;
    int asked = 0;
    bool shown = false;
    TQKitAlertRequest request;
    request.parent = &window_;
    request.title = u"Enter URL"_s;
    request.buttons = {{u"Continue"_s, 100, {}}, {u"Cancel"_s, 101, {}}};
    request.accessoryView = &accessory;
    // The first ask returns false (asked is 1), the second true (asked is 2): one refused click,
    // then an accepted one.
    request.acceptsDefaultButton = [&] { return ++asked > 1; };
    request.shown = [&] { shown = true; };
    // Twice, as a caller that asks again would: the view shows each time.
    for (int round = 0; round < 2; ++round) {
        // Reset each round so the refusal happens again on the second presentation.
        asked = 0;
        shown = false;
        std::optional<TQKitAlertAnswer> answer;
        dialogs_.present(request, [&](const TQKitAlertAnswer& given) { answer = given; });
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return shown; }));
        EXPECT_TRUE(accessory.isVisible()) << "round " << round;
        EXPECT_EQ(box->icon(), QMessageBox::Question) << "a plain question";

        // The refused click leaves no answer and keeps the box and its accessory view visible.
        box->defaultButton()->click();
        sonvale::test::pumpEvents();
        EXPECT_FALSE(answer.has_value());
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(accessory.isVisible());
        box->defaultButton()->click();
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value() && !openBox(); }));
        EXPECT_EQ(answer->button, 100);
    }
}

TEST_F(TQKitDialogResponderTest, WarningsCarryTheCautionSignAndLongTitlesFit)
{
    window_.show();
    // The cases show how the icon is chosen: the caution flag gives Warning, and a two-button
    // alert gives Question. A one-button alert or a notice gives Information, and a Question kind
    // with flags 16 stays Question.
    const struct {
        TQKitAlertRequest::Kind kind;
        int flags;
        int buttons;
        QMessageBox::Icon icon;
    } cases[] = {
        {TQKitAlertRequest::Kind::Alert, 0, 2, QMessageBox::Question},
        {TQKitAlertRequest::Kind::Alert, kTQKitAlertCaution | kTQKitAlertSuppressionBox, 3, QMessageBox::Warning},
        {TQKitAlertRequest::Kind::Alert, 0, 1, QMessageBox::Information},
        {TQKitAlertRequest::Kind::Question, 16, 2, QMessageBox::Question},
        {TQKitAlertRequest::Kind::Message, kTQKitAlertCaution, 1, QMessageBox::Warning},
        {TQKitAlertRequest::Kind::Notice, 0, 1, QMessageBox::Information},
    };
    for (const auto& c : cases) {
        TQKitAlertRequest request;
        request.kind = c.kind;
        request.parent = &window_;
        request.flags = c.flags;
        request.title = u"Current folder or subfolders are not writable"_s;
        for (int i = 0; i < c.buttons; ++i)
            request.buttons.append({u"B%1"_s.arg(i), 100 + i, {}});
        dialogs_.present(request, [](const TQKitAlertAnswer&) {});
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), c.icon) << int(c.kind) << " " << c.flags;
        // Shown so the width reflects the laid-out box.
        box->show();
        QFont bold = box->font();
        bold.setBold(true);
        // The box is wider than the bold title, so the title is not cut off.
        EXPECT_GT(box->width(), QFontMetrics(bold).horizontalAdvance(request.title)) << "the window title fits";
        // Deleted directly, so the next case's openBox finds only the new box.
        delete box;
    }
}

TEST_F(TQKitDialogResponderTest, ABoxDestroyedUnansweredAnswersEscape)
{
    TQKitAlertRequest request;
    request.parent = &window_;
    request.kind = TQKitAlertRequest::Kind::Question;
    request.buttons = {{u"Yes"_s, 5, {}}, {u"No"_s, 6, {}}};
    int calls = 0;
    int result = 0;
    dialogs_.present(request, [&](const TQKitAlertAnswer& given) {
        ++calls;
        result = given.button;
    });
    // Destroying the box without an answer calls the completion exactly once, with
    // kTQKitQuestionDeclined for this question, and removes the sheet.
    delete openBox();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, kTQKitQuestionDeclined);
    EXPECT_FALSE(TQKitWindowHasSheet(&window_));
}

} // namespace
