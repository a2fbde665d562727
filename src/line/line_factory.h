#pragma once

#include "line.h"

#include <QString>

#include <memory>

// The line a port name leads to: a serial device for a path, a network line for
// rtuovertcp://HOST:PORT (the wire's bytes through TCP) or tcp://HOST:PORT (Modbus TCP). A
// malformed network address gives a network line whose open fails and says why.
std::unique_ptr<Line> makeLine(const QString &name, QObject *parent = nullptr);
