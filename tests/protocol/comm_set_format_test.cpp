// comm.set's line: "port,rate" CR LF, read back field by field.

#include "protocol/comm_settings_file.h"

#include <QTest>

// Works on byte strings alone, without touching a file. The rows are the same as in the parse and
// format tables of CommSetFileTest, so a change to the format concerns both.
class CommSetFormatTest : public QObject
{
    Q_OBJECT

  private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
};

// A new row needs a port and rate even when it is not valid; parse() then ignores them.
void CommSetFormatTest::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");

    // clang-format off
    QTest::newRow("as written") << QByteArray("4,9600\r\n") << true << 4 << 9600;
    QTest::newRow("no line end") << QByteArray("4,9600") << true << 4 << 9600;
    QTest::newRow("LF only") << QByteArray("16,19200\n") << true << 16 << 19200;
    // Line ends separate fields just as the comma does, so the two numbers may stand on two lines.
    QTest::newRow("one field a line") << QByteArray("4\r\n9600\r\n") << true << 4 << 9600;
    QTest::newRow("CR ends a field") << QByteArray("4\r9600") << true << 4 << 9600;
    // Reading stops after two fields: neither further numbers nor a second line spoils the result.
    QTest::newRow("rest ignored") << QByteArray("4,9600,1,2\r\nnext line") << true << 4 << 9600;
    QTest::newRow("garbage after the second field") << QByteArray("4,9600\r\n\x01\xff", 10) << true << 4 << 9600;
    QTest::newRow("blanks around") << QByteArray(" 4 , 9600 \r\n") << true << 4 << 9600;
    // The parser asks whether a number fits 16 bits, not whether it makes sense as a port or rate:
    // 0 passes here and a negative port in the next row.
    QTest::newRow("rate 0") << QByteArray("3,0\r\n") << true << 3 << 0;
    QTest::newRow("16-bit limits") << QByteArray("-32768,32767") << true << -32768 << 32767;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0;
    QTest::newRow("one number") << QByteArray("4\r\n") << false << 0 << 0;
    QTest::newRow("empty first field") << QByteArray(",9600\r\n") << false << 0 << 0;
    QTest::newRow("empty second field") << QByteArray("4,\r\n9600") << false << 0 << 0;
    QTest::newRow("rate beyond 16 bits") << QByteArray("4,70000\r\n") << false << 0 << 0;
    QTest::newRow("port beyond 16 bits") << QByteArray("32768,9600\r\n") << false << 0 << 0;
    QTest::newRow("words") << QByteArray("COM4,9600\r\n") << false << 0 << 0;
    // Fields are whole decimal numbers: 4.5 is not cut to 4, and 0x4 in the next row is not read
    // as 4.
    QTest::newRow("fraction") << QByteArray("4.5,9600\r\n") << false << 0 << 0;
    QTest::newRow("hexadecimal") << QByteArray("0x4,9600\r\n") << false << 0 << 0;
    // A semicolon separates nothing, so this is a single field, and not a number.
    QTest::newRow("semicolon") << QByteArray("4;9600\r\n") << false << 0 << 0;
    // The explicit length keeps the bytes after the zero, which a plain C string would lose.
    QTest::newRow("zero bytes") << QByteArray("4\0,9600", 7) << false << 0 << 0;
    // clang-format on
}

void CommSetFormatTest::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(int, port);
    QFETCH(int, rate);

    const auto parsed = parseCommSet(content);
    // Checked before the fields are touched, because reading an empty optional is undefined.
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(int(parsed->port), port);
        QCOMPARE(int(parsed->rate), rate);
    }
}

void CommSetFormatTest::format_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("4,9600") << 4 << 9600 << QByteArray("4,9600\r\n");
    QTest::newRow("16,19200") << 16 << 19200 << QByteArray("16,19200\r\n");
    QTest::newRow("1,4800") << 1 << 4800 << QByteArray("1,4800\r\n");
}

void CommSetFormatTest::format()
{
    QFETCH(int, port);
    QFETCH(int, rate);
    QFETCH(QByteArray, line);

    // The table holds int, the stored settings take 16 bits; the rows stay well inside that range.
    const StoredPortSettings settings{std::int16_t(port), std::int16_t(rate)};
    QCOMPARE(formatCommSet(settings), line);
    // Parsing the expected line must give back the numbers it was made from.
    const auto back = parseCommSet(line);
    QVERIFY(back);
    QCOMPARE(int(back->port), port);
    QCOMPARE(int(back->rate), rate);
}

QTEST_MAIN(CommSetFormatTest)
#include "comm_set_format_test.moc"
