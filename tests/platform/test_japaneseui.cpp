// What every window program sets up once: Qt's own Japanese texts, one
// Japanese UI font, message boxes wide enough for their captions, and the
// text after tabs lined up in one column.
#include "platform/ui/captionfit.h"
#include "platform/ui/japaneseui.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/windowwait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

struct SeenBox
{
    QStringList buttons;
    int width = 0;
    QString labelFamily;
    QString labelText;
    QStringList tabFocus; // the focused button's text after each Tab
};

// Shows a real message box and looks at it from inside its loop.
SeenBox showAndLook(const QString &text, zq::MsgButtons buttons)
{
    SeenBox seen;
    QTimer::singleShot(0, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text().remove(QLatin1Char('&'));
        seen.width = box->width();
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            seen.labelFamily = QFontInfo(label->font()).family();
            seen.labelText = label->text();
        }
        box->activateWindow();
        if (zq::test::windowActive(box)) {
            for (int i = 0; i < 3; ++i) {
                QWidget *w = QApplication::focusWidget();
                QTest::keyClick(w ? w : box, Qt::Key_Tab);
                auto *b = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
                seen.tabFocus << (b ? b->text().remove(QLatin1Char('&')) : QStringLiteral("-"));
            }
        }
        box->reject();
    });
    zq::msgBox(text, zq::MsgIcon::Question, buttons);
    return seen;
}

} // namespace

class TestJapaneseUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        zq::setAppTitle(QStringLiteral("ZQ-VELM Manager 2 (Mifare)"));
        QVERIFY2(zq::ui::installJapaneseUi(*qApp), "Qt's Japanese translations (qt6-translations-l10n) are missing");
    }

    // The standard buttons read as on a Japanese desktop.
    void standardButtonsInJapanese()
    {
        const SeenBox seen = showAndLook(QStringLiteral("ZQ-VELM Manager を終了しますか？"), zq::MsgButtons::YesNoCancel);
        QCOMPARE(seen.buttons.size(), 3);
        for (const QString &word : {QStringLiteral("はい"), QStringLiteral("いいえ"), QStringLiteral("キャンセル")})
            QVERIFY2(!seen.buttons.filter(word).isEmpty(), qPrintable(seen.buttons.join(QLatin1Char('|'))));
    }

    // One font with Japanese and Latin glyphs for the whole interface.
    void oneJapaneseUiFont()
    {
        const QString family = zq::ui::japaneseUiFontFamily();
        QVERIFY2(!family.isEmpty(), "no Japanese UI font installed (fonts-ipafont-gothic)");
        QCOMPARE(QFontInfo(QApplication::font()).family(), family);
        const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
        QVERIFY(systems.contains(QFontDatabase::Japanese));
        QVERIFY(systems.contains(QFontDatabase::Latin));
        QCOMPARE(showAndLook(QStringLiteral("Japanese 日本語 text"), zq::MsgButtons::Ok).labelFamily, family);
    }

    // A short message gets a box wide enough for the application title.
    void shortMessageFitsItsCaption_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("two characters") << QStringLiteral("完了");
        QTest::newRow("one line") << QStringLiteral("ゲートの無効化に失敗しました。");
    }
    void shortMessageFitsItsCaption()
    {
        QFETCH(QString, text);
        const int needed = zq::ui::captionFitWidth(zq::appTitle());
        QVERIFY(needed > QFontMetrics(QApplication::font()).horizontalAdvance(zq::appTitle()) + 100);
        const int width = showAndLook(text, zq::MsgButtons::Ok).width;
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }

    // A record description of the CSV imports ("  label", one or two tabs,
    // ": value"): the values line up in one column whatever the widths of
    // the labels, the labels keep their leading spaces, and text is text.
    // The keyboard reaches every button with Tab, whatever the text; the
    // text itself takes no focus.
    void tabReachesTheButtons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("インポートしますか？");
        QTest::newRow("record description")
            << QStringLiteral("1件目のデータ：\r\n  ユーザID\t\t: 12\r\n\r\nインポートしますか？");
    }
    void tabReachesTheButtons()
    {
        QFETCH(QString, text);
        const SeenBox seen = showAndLook(text, zq::MsgButtons::OkCancel);
        QCOMPARE(seen.tabFocus.size(), 3);
        QVERIFY2(!seen.tabFocus.contains(QStringLiteral("-")), qPrintable(seen.tabFocus.join(u'|')));
        QCOMPARE(QSet<QString>(seen.tabFocus.begin(), seen.tabFocus.end()).size(), 2);
    }

    void tabbedLinesLineUp()
    {
        const QString text = QStringLiteral("1件目のデータ：\r\n  ユーザID\t\t: 12\r\n  ユーザ名\t: R'&D <b>\r\n"
                                            "  ユーザ名（ﾛｰﾏ字）\t: Yamada\r\n\r\nインポートしますか？");
        const QString rich = zq::tabbedMessageRichText(text);
        QTextDocument doc;
        doc.setDefaultFont(QApplication::font());
        doc.setHtml(rich);
        doc.adjustSize();
        QStringList blocks;
        QList<qreal> labelEnds, valueStarts;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QRectF r = doc.documentLayout()->blockBoundingRect(b);
            if (b.text().startsWith(QStringLiteral("  ")))
                labelEnds << r.x() + QFontMetricsF(QApplication::font()).horizontalAdvance(b.text());
            if (b.text().startsWith(QStringLiteral(": ")))
                valueStarts << r.x();
            blocks << b.text();
        }
        blocks.removeAll(QString());
        QCOMPARE(blocks, (QStringList{"1件目のデータ：", "  ユーザID", ": 12", "  ユーザ名", ": R'&D <b>",
                                      "  ユーザ名（ﾛｰﾏ字）", ": Yamada", QStringLiteral("\u00a0"), "インポートしますか？"}));
        QCOMPARE(valueStarts.size(), 3);
        QCOMPARE(valueStarts[1], valueStarts[0]);
        QCOMPARE(valueStarts[2], valueStarts[0]);
        QVERIFY(*std::max_element(labelEnds.begin(), labelEnds.end()) < valueStarts[0]);

        QCOMPARE(showAndLook(text, zq::MsgButtons::OkCancel).labelText, rich);
        QVERIFY(zq::tabbedMessageRichText(QStringLiteral("一行目\r\n二行目")).isEmpty());
        QCOMPARE(showAndLook(QStringLiteral("一行目\r\n二行目"), zq::MsgButtons::Ok).labelText,
                 QStringLiteral("一行目\r\n二行目"));
    }
};

QTEST_MAIN(TestJapaneseUi)
#include "test_japaneseui.moc"
