// The Effects page on the real conversion engine: what the page saves is what the next batch
// applies to the audio.

#include "app/controls/TQControlButtonWithSliderInPopover.h"
#include "app/controls/TQControlDoubleSlider.h"
#include "app/controls/TQNSTextFieldLink.h"
#include "app/preferences/TQCAppPreferencesPanelEffects.h"
#include "app/preferences/TQPreferencesDialogController.h"
#include "app/preferences/TQPreferencesDialogEntryPoints.h"
#include "app/progress-window/TQCAppProgressWindowController.h"
#include "engine/TQKitConversionList.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/app/support/MainWindowFixture.h"
#include "tests/app/support/Sources.h"
#include "tests/engine/AudioTestFiles.h"

#include <QCheckBox>
#include <QDir>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace sonvale::test {
namespace {

// Root mean square of the interleaved samples between `from` and `to` seconds. Both times become
// frame indexes (rounded down) and are multiplied by the channel count, so the window starts and
// ends on a frame boundary. For example, at 48000 Hz stereo, `from` 0.8 gives 38400 × 2 = 76800.
// The end is clamped to the sample count, so a window past the end of the audio shrinks instead of
// reading out of range.
double rms(const DecodedAudio& audio, double from, double to)
{
    const auto first = static_cast<size_t>(from * audio.sampleRate) * audio.channels;
    const auto last = std::min(audio.samples.size(), static_cast<size_t>(to * audio.sampleRate) * audio.channels);
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += double(audio.samples[i]) * audio.samples[i];
    // An empty window, such as one starting after the last sample, returns 0 instead of dividing
    // by zero.
    return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

class TQCAppPreferencesEffectsConversionTest : public MainWindowFixture {
protected:
    // The destructor closes the dialog, because a failed ASSERT returns from the test body before
    // the test's own close call runs.
    ~TQCAppPreferencesEffectsConversionTest() override { TQPreferencesDialogClose(); }
};

TEST_F(TQCAppPreferencesEffectsConversionTest, AHalfSecondFadeInSetOnThePageFadesTheNextBatch)
{
    load();
    TQPreferencesDialogShowPageWithLabel(u"Effects"_s, QString());
    auto* page = qobject_cast<TQCAppPreferencesPanelEffects*>(
        TQPreferencesDialogController::findViewController()->selectedViewController());
    ASSERT_NE(page, nullptr);
    page->fadeInCheckBox()->click();
    TQControlDoubleSlider* slider = page->fadeInButton()->slider();
    // The slider holds a step count, not seconds: (0.5 − minimum) / step, rounded. With a minimum
    // of 0 and a step of 0.1 this is 5.
    slider->setValue(static_cast<int>(std::lround((0.5 - slider->minValue()) / slider->altIncrementValue())));
    EXPECT_EQ(page->fadeInButton()->text(), u"0.5 seconds"_s);
    TQPreferencesDialogClose();

    const QString wav = homePath(u"tone.wav"_s);
    writeToneWav(wav.toStdString(), {.frequency = 440.0, .seconds = 1.5, .amplitude = 0.5});
    controller_->startConversionWithFiles(sourcesOf({wav}));
    ASSERT_TRUE(waitForBatches(1));
    TQCAppProgressWindowController* batch = controller_->progressWindowControllers().first();
    TQTaskInfoRecord record;
    TQKitConversionListGetTaskInfo(batch->list(), &record);
    // The batch's task record carries the fade in milliseconds: 0.5 s becomes 500.
    EXPECT_EQ(record.fadeInMs, 500);
    ASSERT_TRUE(pumpUntil([&] { return batch->statusBottom()->text() == u"Finished"_s; }, 2min));

    const QStringList results = QDir(defaultFolder()).entryList({u"tone.*"_s}, QDir::Files);
    ASSERT_EQ(results.size(), 1);
    const DecodedAudio audio = decodeAudio(QDir(defaultFolder()).filePath(results.first()).toStdString());
    // At least 1.4 s of the 1.5 s tone must survive, so every window measured below, up to 1.2 s,
    // lies inside the audio.
    ASSERT_GT(audio.seconds(), 1.4);
    const double steady = rms(audio, 0.8, 1.2);
    // A sine of amplitude 0.5 has an RMS of 0.5/√2 ≈ 0.354. The 0.8–1.2 s window lies well after
    // the fade.
    EXPECT_NEAR(steady, 0.5 / std::sqrt(2.0), 0.05);
    // The first 50 ms sit at the start of the fade, so they must stay below a tenth of the steady
    // level.
    EXPECT_LT(rms(audio, 0.0, 0.05), 0.1 * steady);
    // At 0.2–0.3 s the fade is about half done, so the level must lie strictly between 20% and 80%
    // of steady.
    const double middle = rms(audio, 0.2, 0.3);
    EXPECT_GT(middle, 0.2 * steady);
    EXPECT_LT(middle, 0.8 * steady);
    // After the fade ends at 0.5 s, the 0.55–0.65 s window must be back near full level.
    EXPECT_GT(rms(audio, 0.55, 0.65), 0.9 * steady);
}

} // namespace
} // namespace sonvale::test
