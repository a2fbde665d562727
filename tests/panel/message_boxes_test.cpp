// The real message boxes: modal to the window, one OK button, the given icon and title or the
// window's caption. A timer plays the operator and presses OK, so no box ever waits.

#include "language/translations.h"
#include "support/language_rows.h"
#include "window/main_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// What the operator saw in the one box that opened, taken down before pressing its OK button.
struct SeenBox
{
    int count = 0;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QList<QAbstractButton *> buttons;
    QString okText;
    bool okButton = false;
    bool modal = false;
    QWidget *parent = nullptr;
};

// Presses OK on every message box that opens while it lives; a box it cannot close that way is
// closed after a while all the same, so that the test goes on and fails instead of hanging.
class Operator : public QObject
{
  public:
    Operator()
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &Operator::look);
        timer_.start();
        deadline_.start();
    }

    SeenBox seen;

  private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (deadline_.hasExpired(20000) && QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        ++seen.count;
        seen.text = box->text();
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.buttons = box->buttons();
        seen.okButton = box->button(QMessageBox::Ok) != nullptr;
        seen.okText = seen.okButton ? box->button(QMessageBox::Ok)->text() : QString();
        seen.modal = box->isModal() && box->windowModality() != Qt::NonModal;
        seen.parent = box->parentWidget();
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->close();
    }

    QTimer timer_;
    QElapsedTimer deadline_;
};

const QString kCaption = QStringLiteral("VQ27D43二氧化碳传感器");

} // namespace

class MessageBoxesTest : public QObject
{
    Q_OBJECT

  private slots:
    void boxShownUntilOk_data();
    void boxShownUntilOk();
    void windowShowsItsMessagesInRealBoxes();
    void boxesSpeakTheWindowsLanguage_data();
    void boxesSpeakTheWindowsLanguage();
};

void MessageBoxesTest::boxShownUntilOk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MessageBoxes::Icon>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QMessageBox::Icon>("shownIcon");
    QTest::addColumn<QString>("shownTitle");

    QTest::newRow("no title of its own")
        << "请选择端口" << MessageBoxes::Icon::None << QString() << QMessageBox::NoIcon << kCaption;
    QTest::newRow("warning with title") << "串口设置保存失败!" << MessageBoxes::Icon::Warning
                                        << "系统信息" << QMessageBox::Warning << "系统信息";
    QTest::newRow("title, no icon") << "串口设置保存成功" << MessageBoxes::Icon::None << "系统提示"
                                    << QMessageBox::NoIcon << "系统提示";
}

void MessageBoxesTest::boxShownUntilOk()
{
    QFETCH(QString, text);
    QFETCH(MessageBoxes::Icon, icon);
    QFETCH(QString, title);
    QFETCH(QMessageBox::Icon, shownIcon);
    QFETCH(QString, shownTitle);

    QWidget window;
    window.setWindowTitle(kCaption);
    window.show();
    QtMessageBoxes boxes(&window);
    Operator op;

    boxes.show(text, icon, title); // returns once OK is pressed

    QCOMPARE(op.seen.count, 1);
    QCOMPARE(op.seen.text, text);
    QCOMPARE(op.seen.icon, shownIcon);
    QCOMPARE(op.seen.title, shownTitle);
    QCOMPARE(op.seen.buttons.size(), 1);
    QVERIFY(op.seen.okButton);
    QVERIFY(op.seen.modal);
    QCOMPARE(op.seen.parent, &window);
    QVERIFY(!QApplication::activeModalWidget());
}

// The window's own boxes are the real ones: a save with no port selected asks for one in a box
// that carries the window's caption.
void MessageBoxesTest::windowShowsItsMessagesInRealBoxes()
{
    QTemporaryDir dir; // no comm.set: no port selected
    QVERIFY(dir.isValid());
    MainWindow window(dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Operator op;

    QTest::mouseClick(window.controls().cmdCom, Qt::LeftButton);

    QCOMPARE(op.seen.count, 1);
    QCOMPARE(op.seen.text, QString("请选择端口"));
    QCOMPARE(op.seen.icon, QMessageBox::NoIcon);
    QCOMPARE(op.seen.title, kCaption);
    QCOMPARE(op.seen.buttons.size(), 1);
    QCOMPARE(op.seen.parent, &window);
}

void MessageBoxesTest::boxesSpeakTheWindowsLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("title");
    QTest::newRow("Chinese: Qt's own button too") << Language::Chinese << "确定" << kCaption;
    QTest::newRow("English") << Language::English << "OK"
                             << "VQ27D43 CO2 sensor";
}

// The box, its title and its button are in the window's language: in Chinese, Qt's own OK
// button reads 确定.
void MessageBoxesTest::boxesSpeakTheWindowsLanguage()
{
    QFETCH(Language, language);
    QFETCH(QString, ok);
    QFETCH(QString, title);
    useLanguage(language);
    const QString text = QCoreApplication::translate("PortSettings", "请选择端口");
    QTemporaryDir dir; // no comm.set: no port selected
    QVERIFY(dir.isValid());
    MainWindow window(dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Operator op;

    QTest::mouseClick(window.controls().cmdCom, Qt::LeftButton);
    useLanguage(Language::Chinese);

    QCOMPARE(op.seen.count, 1);
    QCOMPARE(op.seen.okText, ok);
    QCOMPARE(op.seen.title, title);
    QCOMPARE(op.seen.text, text);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
