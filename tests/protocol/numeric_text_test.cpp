/*
 * Checks how typed text becomes a double, a float or a byte, and how a double is cut or rounded to
 * a whole number. Each slot ending in _data fills a table, and Qt Test runs the slot of the same
 * name without that ending once per row. The number tables pair a flag with a value that is
 * compared only when the text is accepted, while the byte table uses -1 for a refusal. The rows
 * share no state, so they can be added or reordered freely.
 */
#include "protocol/numeric_text.h"

#include <QTest>

#include <cmath>

class NumericTextTest : public QObject
{
    Q_OBJECT

  private slots:
    void holdsNumber_data();
    void holdsNumber();
    void singlePrecision_data();
    void singlePrecision();
    void wholeAndRounded_data();
    void wholeAndRounded();
    void byteOfText_data();
    void byteOfText();
};

void NumericTextTest::holdsNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("whole") << "12" << true << 12.0;
    QTest::newRow("blanks around") << " 12 " << true << 12.0;
    QTest::newRow("tab around") << "\t7\t" << true << 7.0;
    QTest::newRow("plus sign") << "+1.5" << true << 1.5;
    QTest::newRow("minus sign") << "-3" << true << -3.0;
    // QCOMPARE takes -0.0 and 0.0 as equal, so this row does not pin the sign of the result.
    QTest::newRow("minus zero") << "-0" << true << 0.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("negative exponent") << "1E-2" << true << 0.01;
    QTest::newRow("signed exponent") << "-2.5e+1" << true << -25.0;
    QTest::newRow("leading zeros") << "007" << true << 7.0;
    QTest::newRow("largest double") << "1.7976931348623157e308" << true << 1.7976931348623157e308;

    // From here on the text is refused, and the 0.0 only fills the column.
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << " " << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("double sign") << "--1" << false << 0.0;
    QTest::newRow("plus minus") << "+-1" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("exponent without mantissa") << "e3" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("infinity") << "-Infinity" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("hexadecimal float") << "0x1p3" << false << 0.0;
    // A comma is refused both as a group mark and as a decimal mark, so "1,000" can become neither
    // 1000 nor 1.
    QTest::newRow("comma group") << "1,000" << false << 0.0;
    QTest::newRow("decimal comma") << "1,5" << false << 0.0;
    QTest::newRow("blank group") << "1 000" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("trailing letter") << "12a" << false << 0.0;
    // These are decimal digits to Unicode, and QChar::isDigit is true for them, so a check by that
    // function alone would let them in.
    QTest::newRow("full-width digits") << "１２" << false << 0.0;
    QTest::newRow("too large for a double") << "1e400" << false << 0.0;
    // A number lost to underflow is refused and not turned into 0, just as overflow is refused in
    // the row above.
    QTest::newRow("too small for a double") << "1e-400" << false << 0.0;
}

void NumericTextTest::holdsNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);

    const auto number = parseNumber(text);
    QCOMPARE(number.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*number, value);
}

void NumericTextTest::singlePrecision_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<float>("value");

    QTest::newRow("whole") << "500" << true << 500.0f;
    QTest::newRow("fraction rounded to single") << "0.1" << true << 0.1f;
    QTest::newRow("largest float") << "3.4e38" << true << 3.4e38f;
    // 1e39 fits a double but lies above the largest float, about 3.4e38, so the refusal comes from
    // narrowing.
    QTest::newRow("too large for a float") << "1e39" << false << 0.0f;
    QTest::newRow("not a number") << "abc" << false << 0.0f;
    // The same rule as every other box: what parseNumber takes is a number here too.
    QTest::newRow("too small for a float") << "1e-50" << true << 0.0f;
    // A subnormal float has to survive: a result flushed to zero would fail the comparison with
    // 1e-40f.
    QTest::newRow("below the smallest normal float") << "1e-40" << true << 1e-40f;
    // parseNumber already refuses this text, whereas 1e-50 is a good double that merely becomes 0
    // as a float.
    QTest::newRow("too small for a double") << "1e-400" << false << 0.0f;
    QTest::newRow("blanks and exponent") << " 5e2 " << true << 500.0f;
}

void NumericTextTest::singlePrecision()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(float, value);

    const auto number = parseSingle(text);
    QCOMPARE(number.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*number, value);
}

void NumericTextTest::wholeAndRounded_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("whole");
    QTest::addColumn<double>("rounded");

    QTest::newRow("2.5") << 2.5 << 2.0 << 2.0;
    QTest::newRow("3.5") << 3.5 << 3.0 << 4.0;
    QTest::newRow("0.5") << 0.5 << 0.0 << 0.0;
    QTest::newRow("-0.5") << -0.5 << -1.0 << -0.0;
    QTest::newRow("-1.5") << -1.5 << -2.0 << -2.0;
    QTest::newRow("2.9") << 2.9 << 2.0 << 3.0;
    QTest::newRow("-2.1") << -2.1 << -3.0 << -2.0;
    QTest::newRow("24.9") << 24.9 << 24.0 << 25.0;
    QTest::newRow("999.5") << 999.5 << 999.0 << 1000.0;
    QTest::newRow("1000.5") << 1000.5 << 1000.0 << 1000.0;
    QTest::newRow("60000.6") << 60000.6 << 60000.0 << 60001.0;
    QTest::newRow("255.5") << 255.5 << 255.0 << 256.0;
    QTest::newRow("whole stays") << 7.0 << 7.0 << 7.0;
}

void NumericTextTest::wholeAndRounded()
{
    QFETCH(double, value);
    QFETCH(double, whole);
    QFETCH(double, rounded);

    QCOMPARE(wholePart(value), whole);
    QCOMPARE(roundHalfEven(value), rounded);
    // QCOMPARE cannot tell -0.0 from 0.0, so the sign is compared separately; the row for -0.5
    // depends on it.
    QCOMPARE(std::signbit(roundHalfEven(value)), std::signbit(rounded));
}

void NumericTextTest::byteOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("whole"); // -1: refused
    QTest::addColumn<int>("rounded");

    QTest::newRow("0") << "0" << 0 << 0;
    QTest::newRow("255") << "255" << 255 << 255;
    QTest::newRow("255.4") << "255.4" << 255 << 255;
    // The range is judged after cutting or rounding: 255.5 is cut to 255 and fits, but rounds to
    // 256 and is refused.
    QTest::newRow("255.5") << "255.5" << 255 << -1;
    QTest::newRow("255.9") << "255.9" << 255 << -1;
    QTest::newRow("256") << "256" << -1 << -1;
    QTest::newRow("300") << "300" << -1 << -1;
    // The mirror case at the lower end: cutting gives -1, which is refused, while rounding gives
    // -0, which is taken as 0.
    QTest::newRow("-0.5") << "-0.5" << -1 << 0;
    QTest::newRow("-0.6") << "-0.6" << -1 << -1;
    QTest::newRow("-1") << "-1" << -1 << -1;
    QTest::newRow("2.5") << "2.5" << 2 << 2;
    QTest::newRow("3.5") << "3.5" << 3 << 4;
    QTest::newRow("2.9") << "2.9" << 2 << 3;
    QTest::newRow("1e2") << "1e2" << 100 << 100;
    // The range has to be checked while the value is still a double, because converting 1e300 to
    // an integer type is undefined in C++.
    QTest::newRow("1e300") << "1e300" << -1 << -1;
    QTest::newRow("not a number") << "x" << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
}

void NumericTextTest::byteOfText()
{
    QFETCH(QString, text);
    QFETCH(int, whole);
    QFETCH(int, rounded);

    const auto wholeByte = wholePartByte(text);
    // Widening to int lets -1 stand for a refusal without clashing with a byte from 0 to 255.
    QCOMPARE(wholeByte ? int(*wholeByte) : -1, whole);
    const auto roundedValue = roundedByte(text);
    QCOMPARE(roundedValue ? int(*roundedValue) : -1, rounded);
}

QTEST_APPLESS_MAIN(NumericTextTest)

#include "numeric_text_test.moc"
