// The register value a parameter write sends, for every row rule.

#include "protocol/parameter_value.h"

#include <QtTest>

#include <optional>

class ParameterValueTest : public QObject
{
    Q_OBJECT

  private slots:
    void wireValue_data();
    void wireValue();
};

// Row 4 sends the typed number itself, row 0 sends it times 10000, and row 3 may replace it by a
// code chosen by the selector. A negative number gets 65536 added, and a half is rounded to even.
void ParameterValueTest::wireValue_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<float>("typed");
    // The number in the box of the row read last; none when invalid.
    QTest::addColumn<QVariant>("selector");
    QTest::addColumn<int>("expected"); // -1: refused

    const QVariant none;
    // clang-format off
    QTest::newRow("row 4: 500") << 4 << 500.0f << none << 500;
    QTest::newRow("row 4: 65535") << 4 << 65535.0f << none << 65535;
    QTest::newRow("row 4: -65535 becomes 1") << 4 << -65535.0f << none << 1;
    QTest::newRow("row 4: 65535.5") << 4 << 65535.5f << none << -1;
    // Adding 65536 would give 0, which fits a register, yet the number is refused: the negative
    // range ends at -65535.
    QTest::newRow("row 4: -65536") << 4 << -65536.0f << none << -1;
    QTest::newRow("row 4: -0.3 becomes 65535.7") << 4 << -0.3f << none << -1;
    // Floats just below 65536 are 1/256 apart, so 65535.499 becomes 65535.5 and is refused. Sums
    // done in double would round to 65535 and accept it.
    QTest::newRow("row 4: -0.501 + 65536 is 65535.5 in single precision")
        << 4 << -0.501f << none << -1;
    QTest::newRow("row 4: selector ignored") << 4 << 500.0f << QVariant(1.0) << 500;

    QTest::newRow("row 0: 0.05 scaled") << 0 << 0.05f << none << 500;
    QTest::newRow("row 0: 6.5535 is the top") << 0 << 6.5535f << none << 65535;
    QTest::newRow("row 0: 6.5536 scales past the top") << 0 << 6.5536f << none << -1;
    QTest::newRow("row 0: 7 in range, 70000 is not") << 0 << 7.0f << none << -1;
    // -0.0001 scales to -1, and -1 + 65536 is 65535.
    QTest::newRow("row 0: -0.0001 becomes 65535") << 0 << -0.0001f << none << 65535;
    QTest::newRow("row 0: -6.5535 becomes 1") << 0 << -6.5535f << none << 1;
    QTest::newRow("row 0: 0.00025 gives 2.5, to even") << 0 << 0.00025f << none << 2;
    QTest::newRow("row 0: single-precision product 1.5000001") << 0 << 0.00015f << none << 2;
    QTest::newRow("row 0: single-precision product 10000.499") << 0 << 1.00005f << none << 10000;
    QTest::newRow("row 0: single-precision product 65535.496") << 0 << 6.55355f << none << 65535;

    // The selector numbers 1, 2, 4 and 8 give the codes 12, 13, 14 and 15, and the typed 500 is
    // dropped.
    QTest::newRow("row 3: selector 1") << 3 << 500.0f << QVariant(1.0) << 12;
    QTest::newRow("row 3: selector 2") << 3 << 500.0f << QVariant(2.0) << 13;
    QTest::newRow("row 3: selector 4") << 3 << 500.0f << QVariant(4.0) << 14;
    QTest::newRow("row 3: selector 8") << 3 << 500.0f << QVariant(8.0) << 15;
    QTest::newRow("row 3: selector 3 keeps the typed number")
        << 3 << 500.0f << QVariant(3.0) << 500;
    // The selector is matched exactly; cutting 8.5 to 8 would wrongly send 15.
    QTest::newRow("row 3: selector 8.5 keeps the typed number")
        << 3 << 500.0f << QVariant(8.5) << 500;
    QTest::newRow("row 3: code replaces a negative number") << 3 << -1.0f << QVariant(1.0) << 12;
    QTest::newRow("row 3: typed range checked first") << 3 << 70000.0f << QVariant(1.0) << -1;
    // Row 3 needs a selector even when the typed number would fit, unlike row 4.
    QTest::newRow("row 3: no selector") << 3 << 500.0f << none << -1;
    // clang-format on
}

void ParameterValueTest::wireValue()
{
    QFETCH(int, row);
    QFETCH(float, typed);
    QFETCH(QVariant, selector);
    QFETCH(int, expected);

    // An invalid QVariant converts to 0.0, which would look like a selector of 0, so a missing one
    // is passed as nullopt.
    const auto value = parameterWireValue(
        row, typed, selector.isValid() ? std::optional<double>(selector.toDouble()) : std::nullopt);

    QCOMPARE(value ? int(*value) : -1, expected);
}

QTEST_APPLESS_MAIN(ParameterValueTest)
#include "parameter_value_test.moc"
