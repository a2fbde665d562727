#pragma once

#include <QString>
#include <QtTest>

// True under CI (CI=true), where every part the tests stand on must be installed.
inline bool underCi()
{
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Ends the test when a real part it needs is missing (`missing` says which and how to install
// it; empty when it is there): a skip on a desk, a failure under CI.
#define REQUIRE_PART(missing)                                                                      \
    do {                                                                                           \
        const QString missingPart = (missing);                                                     \
        if (!missingPart.isEmpty()) {                                                              \
            if (underCi())                                                                         \
                QFAIL(qPrintable(missingPart));                                                    \
            QSKIP(qPrintable(missingPart));                                                        \
        }                                                                                          \
    } while (false)
