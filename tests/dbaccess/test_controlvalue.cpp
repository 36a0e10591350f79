// The default value of a bound control as text, both ways.
#include "platform/ui/controlvalue.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <memory>

using Make = std::function<QWidget *()>;
Q_DECLARE_METATYPE(Make)

class TestControlValue : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("read");
        const Make lineEdit = [] { return new QLineEdit; };
        const Make label = [] { return new QLabel; };
        const Make check = [] { return new QCheckBox; };
        const Make option = [] { return new QRadioButton; };
        const Make date = [] { return new QDateEdit; };
        const Make dateTime = [] { return new QDateTimeEdit; };
        const Make spin = [] {
            auto *s = new QSpinBox;
            s->setRange(-100000, 100000);
            return s;
        };
        const Make doubleSpin = [] {
            auto *s = new QDoubleSpinBox;
            s->setRange(-1e9, 1e9);
            s->setDecimals(2);
            return s;
        };
        QTest::newRow("text box") << lineEdit << "O'Neil" << true << "O'Neil";
        QTest::newRow("label") << label << "2024/01/05" << true << "2024/01/05";
        QTest::newRow("check box on") << check << "1" << true << "1";
        QTest::newRow("check box greyed") << check << "2" << true << "2";
        QTest::newRow("check box -1 refused") << check << "-1" << false << "0";
        QTest::newRow("option button") << option << "True" << true << "True";
        QTest::newRow("option button number") << option << "0" << true << "False";
        QTest::newRow("date") << date << "2024/1/5" << true << "2024/01/05";
        QTest::newRow("date refused") << date << "" << false << "2000/01/01";
        QTest::newRow("date and time") << dateTime << "2024-12-31 23:59:58" << true << "2024/12/31 23:59:58";
        QTest::newRow("spin box") << spin << "42" << true << "42";
        QTest::newRow("spin box refused") << spin << "x" << false << "0";
        QTest::newRow("large decimal stays plain") << doubleSpin << "1234567.5" << true << "1234567.5";
        QTest::newRow("whole decimal") << doubleSpin << "1000000" << true << "1000000";
        QTest::newRow("small decimal") << doubleSpin << "0.25" << true << "0.25";
    }
    void roundTrip()
    {
        QFETCH(Make, make);
        QFETCH(QString, given);
        QFETCH(bool, accepted);
        QFETCH(QString, read);
        std::unique_ptr<QWidget> control(make());
        QVERIFY(zq::hasControlValue(control.get()));
        QCOMPARE(zq::setControlValue(control.get(), given), accepted);
        QCOMPARE(zq::controlValue(control.get()), read);
    }

    void widgetWithoutValue()
    {
        QWidget plain;
        QVERIFY(!zq::hasControlValue(&plain));
        QVERIFY(!zq::setControlValue(&plain, QStringLiteral("x")));
        QCOMPARE(zq::controlValue(&plain), QString());
    }
};

QTEST_MAIN(TestControlValue)
#include "test_controlvalue.moc"
