#pragma once

#include <QStringList>

// `co2ctl serve` with the arguments after "serve": runs the service on the application's event
// loop until it is stopped, and returns the exit status.
int runServe(const QStringList &arguments);
