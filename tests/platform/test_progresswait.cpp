// What the waits count as progress: a value not had before in the wait. One
// that only cycles through values already seen stalls; one that moves on to
// new values (also after a fall back) is waited for. Failed waits are kept
// from ending this program (ZQ_TEST_GO_ON_AFTER_STALL) so each case can look
// at them.
#include "tests/platform/progresswait.h"

#include <QtTest>

using zq::test::Poll;

class TestProgressWait : public QObject
{
    Q_OBJECT

    static constexpr int kStall = 300; // ms; the cases poll every 10 ms

private slots:
    void initTestCase() { qputenv("ZQ_TEST_GO_ON_AFTER_STALL", "1"); }

    void progressIsANewValue_data()
    {
        QTest::addColumn<QList<int>>("values"); // the measure's values, one a poll, the last kept
        QTest::addColumn<int>("goal");
        QTest::addColumn<bool>("reached");
        QList<int> cycling, growing, fallingBackThenOn;
        for (int i = 0; i < 200; ++i) {
            cycling << i % 3; // more polls than the stall bound allows
            growing << i;
        }
        for (int i = 0; i < 100; ++i)
            fallingBackThenOn << i % 50 + i / 50 * 100; // 0..49, then 100..149
        QTest::newRow("cycling") << cycling << 3 << false;
        QTest::newRow("growing") << growing << 199 << true;
        QTest::newRow("falling back, then on") << fallingBackThenOn << 149 << true;
        QTest::newRow("standing") << QList<int>{5} << 6 << false;
    }
    void progressIsANewValue()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, goal);
        QFETCH(bool, reached);
        qsizetype poll = 0;
        const auto measure = [&] { return values.at(qMin(poll++, values.size() - 1)); };
        int last = -1;
        const QString stall = zq::test::waitWhileProgressing(
            QStringLiteral("the measure"), [&] { return last == goal; },
            [&] { return last = measure(); }, kStall, Poll::Sleep, 10);
        QCOMPARE(stall.isEmpty(), reached);
        if (!reached)
            QVERIFY2(stall.startsWith(QStringLiteral("the measure: no progress")), qPrintable(stall));
    }

    void aStepThatNeverComesStalls()
    {
        const QString stall = zq::test::waitForStep(QStringLiteral("nothing"), [] { return false; }, kStall,
                                                    Poll::Sleep, 10);
        QCOMPARE(stall, QStringLiteral("nothing: no progress for 300 ms"));
    }
};

QTEST_GUILESS_MAIN(TestProgressWait)
#include "test_progresswait.moc"
