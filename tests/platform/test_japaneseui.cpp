// What every window program sets up once: Qt's own Japanese texts, one
// Japanese UI font, and message boxes wide enough for their captions.
#include "platform/ui/captionfit.h"
#include "platform/ui/japaneseui.h"
#include "platform/ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

struct SeenBox
{
    QStringList buttons;
    int width = 0;
    QString labelFamily;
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
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            seen.labelFamily = QFontInfo(label->font()).family();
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
};

QTEST_MAIN(TestJapaneseUi)
#include "test_japaneseui.moc"
