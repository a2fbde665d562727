#pragma once

#include "language/language.h"

#include <QTest>

Q_DECLARE_METATYPE(Language)

// A test's data table with one row for each language the programs speak, in the column
// "language".
inline void addLanguageRows()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("Chinese") << Language::Chinese;
    QTest::newRow("English") << Language::English;
}
