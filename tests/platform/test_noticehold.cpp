// Notices held during an unattended run: OK-only message boxes and keyed
// notices wait for the last hold and then come from the event loop in order;
// questions are never held; a keyed notice repeated meanwhile comes once.
#include "platform/ui/messagebox.h"
#include "platform/ui/noticehold.h"
#include "tests/platform/progresswait.h"

#include <QTest>

class TestNoticeHold : public QObject
{
    Q_OBJECT
    QStringList m_shown;

private slots:
    void init()
    {
        m_shown.clear();
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_shown << r.text;
            return r.buttons == zq::MsgButtons::Ok ? zq::MsgResult::Ok : zq::MsgResult::Cancel;
        });
    }
    void cleanup() { zq::setMsgHandler({}); }

    void heldUntilTheLastHoldEnds()
    {
        {
            zq::NoticeHold outer;
            {
                zq::NoticeHold inner;
                QCOMPARE(zq::msgBox(QStringLiteral("first")), zq::MsgResult::Ok);
                // A question needs its answer now.
                QCOMPARE(zq::msgBox(QStringLiteral("ask"), zq::MsgIcon::Question, zq::MsgButtons::OkCancel),
                         zq::MsgResult::Cancel);
                QVERIFY(zq::holdNotice(QStringLiteral("gate 1"), [this] { m_shown << QStringLiteral("dialog 1"); }));
                QVERIFY(zq::holdNotice(QStringLiteral("gate 1"), [this] { m_shown << QStringLiteral("again"); }));
            }
            QCoreApplication::processEvents();
            QCOMPARE(m_shown, QStringList{"ask"});
            zq::msgBox(QStringLiteral("second"), zq::MsgIcon::Critical);
            QVERIFY(zq::noticesHeld());
        }
        QVERIFY(!zq::noticesHeld());
        // Not inside the code that ended the hold: from the event loop.
        QCOMPARE(m_shown, QStringList{"ask"});
        ZQ_TRY_COMPARE(m_shown, (QStringList{"ask", "first", "dialog 1", "second"}));

        // No hold: nothing is kept, the caller shows it.
        QVERIFY(!zq::holdNotice(QStringLiteral("gate 1"), [] {}));
        zq::msgBox(QStringLiteral("now"));
        QCOMPARE(m_shown.last(), QStringLiteral("now"));
    }
};

QTEST_MAIN(TestNoticeHold)
#include "test_noticehold.moc"
