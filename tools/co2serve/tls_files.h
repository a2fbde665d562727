#pragma once

#include "serve_options.h"

#include <QString>

// The TLS files as libmosquitto will load them, checked before the first attempt so that a wrong
// one is a usage error that names it: each a file as its rule asks, the certificates holding a
// PEM certificate, the key a PEM private key without a passphrase that fits the certificate.
// Empty when they are fine (or there is no TLS).
QString tlsFileProblem(const MqttSettings &m);
