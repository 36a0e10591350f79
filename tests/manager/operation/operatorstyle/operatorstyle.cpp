// A style plugin that plays the operator inside a real manager process, for
// tests that run the program itself (no display, no input from outside can
// reach an offscreen window). Loaded with QT_STYLE_OVERRIDE=zqoperator and
// QT_PLUGIN_PATH naming the folder above "styles"; draws like Fusion.
//
// It watches the login window: once it is shown, writes "login shown" to the
// file ZQ_OPERATOR_LOG; once the file ZQ_OPERATOR_GO exists, presses "終了";
// and answers the question that follows with OK, writing "question: <text>".
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStylePlugin>
#include <QTimer>

namespace {

class LoginOperator : public QObject
{
public:
    explicit LoginOperator(QObject *parent)
        : QObject(parent)
        , m_log(qEnvironmentVariable("ZQ_OPERATOR_LOG"))
        , m_go(qEnvironmentVariable("ZQ_OPERATOR_GO"))
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &LoginOperator::tick);
        timer->start(50);
    }

private:
    void note(const QString &line)
    {
        QFile f(m_log);
        if (f.open(QIODevice::Append))
            f.write(line.toUtf8() + '\n');
    }

    // Clicks from the event loop, so that this tick returns before the modal
    // loop the click opens.
    static void clickLater(QAbstractButton *b) { QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection); }

    void tick()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (m_pressed && !m_answered && box->isVisible()) {
                m_answered = true;
                note(QStringLiteral("question: ") + box->text());
                clickLater(box->button(QMessageBox::Ok));
            }
            return;
        }
        QWidget *login = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmLogin") && w->isVisible())
                login = w;
        }
        if (!login)
            return;
        if (!m_seen) {
            m_seen = true;
            note(QStringLiteral("login shown"));
        }
        if (!m_pressed && QFile::exists(m_go)) {
            if (auto *exit = login->findChild<QPushButton *>(QStringLiteral("cmdExit"))) {
                m_pressed = true;
                note(QStringLiteral("pressed ") + exit->text());
                clickLater(exit);
            }
        }
    }

    QString m_log;
    QString m_go;
    bool m_seen = false;
    bool m_pressed = false;
    bool m_answered = false;
};

class OperatorStylePlugin : public QStylePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "zqoperator.json")
public:
    QStyle *create(const QString &key) override
    {
        if (key.compare(QLatin1String("zqoperator"), Qt::CaseInsensitive) != 0)
            return nullptr;
        static bool operating = false;
        if (qApp && !operating) {
            operating = true;
            new LoginOperator(qApp);
        }
        return new QProxyStyle(QStringLiteral("Fusion"));
    }
};

} // namespace

#include "operatorstyle.moc"
