// The gate-job guard (deferred daily work) and the counted suspension of the
// main window's timers.
#include "manager/shell/gatejob.h"
#include "manager/shell/timersuspend.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/settled.h"

#include <QTimer>
#include <QtTest>

using namespace zq::shell;

class TestGateJob : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        CancelDeferredGateWork(QStringLiteral("daily"));
        ResetMainTimers();
        QVERIFY(!GateJobInProgress());
    }

    void guardNestsAndTryOnlyRefuses()
    {
        QVERIFY(!GateJobInProgress());
        {
            GateJobGuard outer(GateJobGuard::TryOnly, QStringLiteral("ゲートに反映"));
            QVERIFY(outer.owns());
            QCOMPARE(GateJobDescription(), QStringLiteral("ゲートに反映"));
            GateJobGuard second(GateJobGuard::TryOnly, QStringLiteral("other"));
            QVERIFY(!second);
            {
                GateJobGuard step(GateJobGuard::Nest, QStringLiteral("SendSrvExit"));
                QVERIFY(step.owns());
                QCOMPARE(GateJobDepth(), 2);
                QCOMPARE(GateJobDescription(), QStringLiteral("ゲートに反映"));
            }
            QCOMPARE(GateJobDepth(), 1);
            second.release(); // not owned: changes nothing
            QCOMPARE(GateJobDepth(), 1);
            outer.release();
            QVERIFY(!GateJobInProgress());
            outer.release();
            QCOMPARE(GateJobDepth(), 0);
        }
    }

    // Work asked for while no job runs runs at once.
    void deferredWorkRunsAtOnceWhenFree()
    {
        int runs = 0;
        RunWhenGateJobsDone(QStringLiteral("daily"), [&] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY(!IsGateWorkDeferred(QStringLiteral("daily")));
    }

    // A daily run due while a gate job holds the guard runs after it, once,
    // from the event loop, not inside the releasing job.
    void deferredWorkRunsAfterRelease()
    {
        int runs = 0;
        bool ranInsideJob = false;
        {
            GateJobGuard job;
            for (int i = 0; i < 3; ++i) // the trigger fires again while deferred
                RunWhenGateJobsDone(QStringLiteral("daily"), [&] {
                    ++runs;
                    ranInsideJob = GateJobInProgress();
                });
            QVERIFY(IsGateWorkDeferred(QStringLiteral("daily")));
            QCOMPARE(runs, 0);
        }
        QCOMPARE(runs, 0); // not from the destructor
        ZQ_TRY_COMPARE(runs, 1);
        QVERIFY(!ranInsideJob);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    // If another job has taken the guard by the time the work comes due, it
    // waits again; a cancelled entry never runs.
    void deferredWorkWaitsForNextJobAndCanBeCancelled()
    {
        int runs = 0;
        auto job = std::make_unique<GateJobGuard>();
        RunWhenGateJobsDone(QStringLiteral("daily"), [&] { ++runs; });
        job.reset();
        GateJobGuard next; // taken before the event loop ran the work
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        next.release();
        ZQ_TRY_COMPARE(runs, 1);

        {
            GateJobGuard again;
            RunWhenGateJobsDone(QStringLiteral("daily"), [&] { ++runs; });
            CancelDeferredGateWork(QStringLiteral("daily"));
        }
        QVERIFY(zq::test::PostedEventsRan()); // what the end of the job posted has run
        QCOMPARE(runs, 1);
    }

    // Timers run only when armed and not suspended; nested suspensions must
    // all be resumed before the timer runs again.
    void timerSuspensionIsCounted()
    {
        QTimer supervision;
        supervision.setInterval(5000);
        QTimer daily;
        daily.setInterval(6000);
        RegisterMainTimer(MainTimer::Supervision, &supervision);
        RegisterMainTimer(MainTimer::DailyTrigger, &daily);
        QVERIFY(!supervision.isActive()); // not armed before the start ends

        SetMainTimerArmed(MainTimer::Supervision, true);
        SetMainTimerArmed(MainTimer::DailyTrigger, true);
        QVERIFY(supervision.isActive() && daily.isActive());
        {
            MainTimerSuspension outer(MainTimer::Supervision); // a push to the gates
            QVERIFY(!supervision.isActive());
            QVERIFY(daily.isActive());
            {
                MainTimerSuspension inner(AllMainTimers); // a nested job
                QVERIFY(!daily.isActive());
                QCOMPARE(MainTimerSuspendDepth(MainTimer::Supervision), 2);
            }
            QVERIFY(!supervision.isActive()); // the outer job still holds it
            QVERIFY(daily.isActive());
        }
        QVERIFY(supervision.isActive());

        ResumeMainTimers(MainTimer::Supervision); // unmatched: ignored
        QCOMPARE(MainTimerSuspendDepth(MainTimer::Supervision), 0);
        QVERIFY(supervision.isActive());

        // After the main window disarmed it (unload), no resume starts it.
        SuspendMainTimers(MainTimer::Supervision);
        SetMainTimerArmed(MainTimer::Supervision, false);
        ResumeMainTimers(MainTimer::Supervision);
        QVERIFY(!supervision.isActive());
        QVERIFY(!IsMainTimerActive(MainTimer::Supervision));
    }

    // Without a main window (screens tested alone) the counts still work.
    void suspensionWithoutTimers()
    {
        {
            MainTimerSuspension s;
            QVERIFY(IsMainTimerSuspended(MainTimer::Supervision));
            QVERIFY(!IsMainTimerSuspended(MainTimer::DailyTrigger));
        }
        QVERIFY(!IsMainTimerSuspended(MainTimer::Supervision));
    }
};

QTEST_MAIN(TestGateJob)
#include "test_gatejob.moc"
