/*
 * Checks the CA, client certificate and key files named in the MQTT settings and returns the first
 * problem as text for the user, or an empty string if there is none. Files are first tested by
 * fileProblem(), then parsed with OpenSSL, whose objects are freed on return.
 */
#include "tls_files.h"

#include "file_checks.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// A key with a passphrase is refused, as libmosquitto is told to.
int noPassphrase(char *, int, int, void *)
{
    // Having a callback at all matters: without one, OpenSSL would prompt for the passphrase on
    // the terminal.
    return 0;
}

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::unique_ptr<BIO, decltype(&BIO_free)> openPem(const QString &path)
{
    // The result is null when the file cannot be opened, which both readers below turn into a null
    // certificate or key.
    return {BIO_new_file(QFile::encodeName(path).constData(), "r"), BIO_free};
}

Certificate firstCertificate(const QString &path)
{
    auto bio = openPem(path);
    // Only the first certificate is read; any that follow in a bundle are not parsed.
    return {bio ? PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr) : nullptr,
            X509_free};
}

Key privateKey(const QString &path)
{
    auto bio = openPem(path);
    return {bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr,
            EVP_PKEY_free};
}

} // namespace

QString tlsFileProblem(const MqttSettings &m)
{
    const QString ca = QCoreApplication::translate("TlsFiles", "CA 证书");
    const QString cert = QCoreApplication::translate("TlsFiles", "客户端证书");
    const QString key = QCoreApplication::translate("TlsFiles", "私钥文件");
    QString problem;
    if (!m.caFile.isEmpty())
        problem = fileProblem(m.caFile, ca, FileRule::Readable);
    // Each check runs only while problem is still empty, so the first fault found is the one
    // reported.
    if (problem.isEmpty() && !m.caFile.isEmpty() && !firstCertificate(m.caFile))
        problem = QCoreApplication::translate("TlsFiles", "%1 %2 中没有 PEM 格式的证书")
                      .arg(ca, m.caFile);
    if (problem.isEmpty() && !m.certFile.isEmpty())
        problem = fileProblem(m.certFile, cert, FileRule::Readable);
    if (problem.isEmpty() && !m.keyFile.isEmpty())
        problem = fileProblem(m.keyFile, key, FileRule::Private);
    // Without a client certificate there is no pair to compare, so the checks end here.
    if (!problem.isEmpty() || m.certFile.isEmpty())
        return problem;
    const Certificate certificate = firstCertificate(m.certFile);
    if (!certificate)
        return QCoreApplication::translate("TlsFiles", "%1 %2 中没有 PEM 格式的证书")
            .arg(cert, m.certFile);
    const Key privateKeyOf = privateKey(m.keyFile);
    if (!privateKeyOf)
        return QCoreApplication::translate("TlsFiles",
                                           "%1 %2 中没有 PEM 格式的私钥（或私钥有口令）")
            .arg(key, m.keyFile);
    // Compares the certificate's public key with the private key; 1 means they match.
    if (X509_check_private_key(certificate.get(), privateKeyOf.get()) != 1)
        return QCoreApplication::translate("TlsFiles", "%1 %2 与客户端证书 %3 不配对")
            .arg(key, m.keyFile, m.certFile);
    return {};
}
