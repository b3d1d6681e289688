/*
 * Runs a test against a host of its own and checks afterwards that nothing of it is left. SetUp
 * counts threads, levels and popups before the driver starts; TearDown stops the driver first,
 * waits for the counts to settle to that baseline, and then puts default settings back for the
 * next test. The helpers poll up to a time limit, since the host works on another thread.
 */
#include "host_test.h"
#include "settings/settings.h"

namespace {

constexpr char OptionsHelpText[] = "Treelace options...";

} // namespace

void HostTest::PrepareHost(int watchdogSeconds)
{
    StartWatchdog(watchdogSeconds);
    CascadeDriver::PrepareSuite();
}

void HostTest::FinishHost()
{
    CascadeDriver::FinishSuite();
}

void HostTest::SetUp()
{
    // Taken before Start, so that the host's own thread is not part of the baseline.
    baseline = Measure();
    ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
}

void HostTest::TearDown()
{
    driver.Stop();
    EXPECT_TRUE(WaitForQuiescence(baseline, SettleTimeoutMs))
        << Measure().threads << " threads (were " << baseline.threads << "), " << Measure().levels << " levels, "
        << Measure().popups << " popups left";
    ReplaceSettings(SettingsRecord());
}

std::string HostTest::HelpTextOf(UINT32 level, int position)
{
    if (!driver.Highlight(level, position))
        return "<not highlighted>";
    std::string text;
    // The options help text counts as "not there yet". On a timeout the text read last is
    // returned, which may be empty.
    WaitFor([&] { return !(text = driver.host.StatusText()).empty() && text != OptionsHelpText; }, SettleTimeoutMs);
    return text;
}

::testing::AssertionResult HostTest::LevelsAndPopupsFreed()
{
    auto freed = [this] { return Measure().levels == baseline.levels && Measure().popups == baseline.popups; };
    if (WaitFor(freed, SettleTimeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Measure().levels << " levels and " << Measure().popups << " popups left";
}
