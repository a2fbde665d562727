/*
 * Checks the CRC of request frames and their display as hex text. Payloads run through Crc16 and
 * withCrc against known frames, and the bare crc16 against a published check value. FormatHex is
 * tried on every byte, and echoText, which shows a whole frame, on a few complete ones. The
 * functions under test are called directly and share no state, so the order of the tests does not
 * matter.
 */
#include "protocol/frame.h"
#include "support/frames.h"

#include <QTest>

class FrameTest : public QObject
{
    Q_OBJECT

  private slots:
    void crcOfPayload_data();
    void crcOfPayload();
    void crcCheckValue();
    void crcIgnoresBytesAfterLastIndex();
    void formatHex_data();
    void formatHex();
    void formatHexEveryByte();
    void echo_data();
    void echo();
};

void FrameTest::crcOfPayload_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("crc");
    QTest::addColumn<QString>("frame");

    // The CRC goes out low byte first: 0x0A84 ends the frame as 84 0A.
    QTest::newRow("station 1") << "01 03 00 00 00 01" << 0x0A84 << "01 03 00 00 00 01 84 0A";
    QTest::newRow("station 2") << "02 03 00 00 00 01" << 0x3984 << "02 03 00 00 00 01 84 39";
    QTest::newRow("zeros: low byte 00 still first")
        << "00 00 00 00 00 00" << 0x1B00 << "00 00 00 00 00 00 00 1B";
    QTest::newRow("all ones") << "FF FF FF FF FF FF" << 0x9401 << "FF FF FF FF FF FF 01 94";
    QTest::newRow("address read") << "FA 25 02 00 00 01" << 0xFE99 << "FA 25 02 00 00 01 99 FE";
    QTest::newRow("24 registers") << "01 03 00 00 00 18" << 0xC045 << "01 03 00 00 00 18 45 C0";
}

void FrameTest::crcOfPayload()
{
    QFETCH(QString, payload);
    QFETCH(int, crc);
    QFETCH(QString, frame);

    // Zeros where the CRC goes, so that the frame built must have it put there.
    const RequestFrame bare = request(qPrintable(payload + " 00 00"));
    // The second argument is the index of the last byte, not a length: 5 covers the six bytes 0 to
    // 5. The lower-case crc16 below takes a length instead.
    QCOMPARE(int(Crc16(bare, 5)), crc);

    const RequestFrame built = withCrc(bare);
    QCOMPARE(hexText(bytesOf(built)), frame);
}

void FrameTest::crcCheckValue()
{
    const char text[] = "123456789";
    // The length 9 leaves out the zero that ends the string. 0x4B37 is the well-known check value
    // of the Modbus CRC for these digits.
    QCOMPARE(int(crc16(reinterpret_cast<const std::uint8_t *>(text), 9)), 0x4B37);
}

void FrameTest::crcIgnoresBytesAfterLastIndex()
{
    // Bytes 6 and 7 hold the previous CRC or garbage; only bytes 0..5 count.
    const RequestFrame clean = request("01 03 00 00 00 01 00 00");
    const RequestFrame dirty = request("01 03 00 00 00 01 AB CD");
    QCOMPARE(int(Crc16(dirty, 5)), int(Crc16(clean, 5)));
    // Two equally wrong results would pass the comparison above, so the value itself is checked
    // too.
    QCOMPARE(int(Crc16(dirty, 5)), 0x0A84);
}

void FrameTest::formatHex_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("text");

    // The rows sit where the text changes form: 9 to 10 brings the first letter, 15 to 16 the
    // second digit.
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("9") << 9 << "09";
    QTest::newRow("10") << 10 << "0A";
    QTest::newRow("15") << 15 << "0F";
    QTest::newRow("16") << 16 << "10";
    QTest::newRow("132") << 132 << "84";
    QTest::newRow("171") << 171 << "AB";
    QTest::newRow("255") << 255 << "FF";
}

void FrameTest::formatHex()
{
    QFETCH(int, byte);
    QFETCH(QString, text);
    QCOMPARE(FormatHex(std::uint8_t(byte)), text);
}

void FrameTest::formatHexEveryByte()
{
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b <= 255; ++b) {
        const QString text = FormatHex(std::uint8_t(b));
        QCOMPARE(text.size(), 2);
        // toInt accepts small letters too, so capitals need their own check.
        QCOMPARE(text, text.toUpper());
        bool ok = false;
        QCOMPARE(text.toInt(&ok, 16), b);
        QVERIFY(ok);
    }
}

void FrameTest::echo_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("echo");

    QTest::newRow("measurement") << "02 03 00 00 00 01 84 39"
                                 << "02 03 00 00 00 01 84 39 ";
    QTest::newRow("letters 0A-0F") << "0A 0B 0C 0D 0E 0F 00 FF"
                                   << "0A 0B 0C 0D 0E 0F 00 FF ";
    QTest::newRow("all zero") << "00 00 00 00 00 00 00 00"
                              << "00 00 00 00 00 00 00 00 ";
}

void FrameTest::echo()
{
    QFETCH(QString, frame);
    QFETCH(QString, echo);

    const QString text = echoText(request(qPrintable(frame)));
    QCOMPARE(text, echo);
    // Eight bytes at two digits and a blank each make 24 characters, the blank after the last byte
    // included.
    QCOMPARE(text.size(), 24);
    QVERIFY(text.endsWith(' '));
}

// No test needs an event loop or application object, so none is created.
QTEST_APPLESS_MAIN(FrameTest)

#include "frame_test.moc"
