// While the operator reads a message box of a configuration request, polling ticks do nothing:
// no request goes out behind the box and no second box opens on top of it.

#include "requests/polling.h"
#include "support/window_on_fake_comm.h"

#include <QtTest>

#include <map>

// Each row makes one button open its message box, and a callback run while that box is open fires
// a polling tick from inside it. The test then checks that the tick sent nothing, left the counter
// alone and opened no second box. A last tick after the box is closed must send one frame, which
// shows that polling was only held and not stopped.
class BoxesHoldPollingTest : public QObject
{
    Q_OBJECT

  private slots:
    void tickWhileBoxOpen_data();
    void tickWhileBoxOpen();
};

void BoxesHoldPollingTest::tickWhileBoxOpen_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("read with the port closed")
        << "cmdREAD" << false << "0" << QStringLiteral("打开串口出错，请确定串口是否已被占用");
    QTest::newRow("read with a wrong start address")
        << "cmdREAD" << true << "251" << QStringLiteral("你输入的起始地址格式有误!");
    QTest::newRow("write with a wrong value")
        << "cmdSet" << true << "0" << QStringLiteral("你输入的值有误!");
    QTest::newRow("change with an empty old address")
        << "cmdChangeID" << true << "0" << QStringLiteral("你输入的原设备地址格式有误!");
    // clang-format on
}

void BoxesHoldPollingTest::tickWhileBoxOpen()
{
    QFETCH(QString, button);
    QFETCH(bool, portOpen);
    QFETCH(QString, start);
    QFETCH(QString, message);

    WindowOnFakeComm w;
    // The long interval keeps Timer2 from firing by itself, so the ticks come from the direct
    // pollTick calls.
    w.ui().txtTimerSet->setText("60000");
    w.ui().cmdOneM->click();
    QVERIFY(w.ui().Timer2->isActive());
    w.comm->open = portOpen;
    w.ui().txtStartID->setText(start);
    w.ui().txtsetValue(4)->setText("abc");
    w.ui().txtSetID(0)->setText("");
    int ticks = 0;
    w.messages->whileOpen = [&] {
        // Only the first box fires a tick. A box opened by that tick would come back here and
        // raise ticks to 2, failing the count below instead of recursing without end.
        if (ticks++ == 0)
            pollTick(w.window->panel());
    };
    const QString counter = w.ui().lblCounter->text();

    const std::map<QString, QPushButton *> buttons{{"cmdREAD", w.ui().cmdREAD(4)},
                                                   {"cmdSet", w.ui().cmdSet(4)},
                                                   {"cmdChangeID", w.ui().cmdChangeID}};
    buttons.at(button)->click();

    QCOMPARE(w.messages->texts(), QStringList{message});
    QCOMPARE(ticks, 1);
    QCOMPARE(w.ui().lblCounter->text(), counter);
    QCOMPARE(w.comm->sent, QList<QByteArray>());

    // Once the box is closed, polling goes on.
    w.comm->open = true;
    w.ui().txtStartID->setText("0");
    // A read on a closed port leaves CommReady false, so it is set again here along with the port
    // and the start address.
    w.state().CommReady = true;
    pollTick(w.window->panel());
    QCOMPARE(w.comm->sent.size(), 1);
}

QTEST_MAIN(BoxesHoldPollingTest)
#include "boxes_hold_polling_test.moc"
