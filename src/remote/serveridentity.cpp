#include "remote/serveridentity.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace orvalo {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

constexpr int kValidDays = 3650;

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, int(size)) : QByteArray();
}

bool addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> ext(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// A P-256 key and a certificate for it, signed by itself; PEM text of both.
bool makeIdentity(QByteArray* certPem, QByteArray* keyPem)
{
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return false;
    X509Ptr cert(X509_new());
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return false;
    unsigned char serial[16];
    {
        QFile random(QStringLiteral("/dev/urandom"));
        if (!random.open(QIODevice::ReadOnly) ||
            random.read(reinterpret_cast<char*>(serial), sizeof serial) != sizeof serial)
            return false;
        serial[0] &= 0x7F; // a positive serial number
    }
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serialNumber(
        BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    if (!serialNumber || !BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(cert.get())))
        return false;
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(kValidDays) * 24 * 3600))
        return false;
    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto commonName = reinterpret_cast<const unsigned char*>("Orvalo remote view");
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, commonName, -1, -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), name) != 1 || X509_set_pubkey(cert.get(), key.get()) != 1)
        return false;
    if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature") ||
        !addExtension(cert.get(), NID_ext_key_usage, "serverAuth"))
        return false;
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return false;

    BioPtr certBio(BIO_new(BIO_s_mem()));
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1)
        return false;
    *certPem = bioBytes(certBio.get());
    *keyPem = bioBytes(keyBio.get());
    return !certPem->isEmpty() && !keyPem->isEmpty();
}

// Writes `bytes` to a new file at `path` made 0600 from its first byte, in
// place of any file there (written beside it, then renamed).
bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qint64 done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ::fchmod(fd, 0600) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return {};
    return file.readAll();
}

// Whether the PEM key is the private half of the PEM certificate's key.
bool keyMatches(const QByteArray& certPem, const QByteArray& keyPem)
{
    BioPtr certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
    BioPtr keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    if (!certBio || !keyBio)
        return false;
    X509Ptr cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    KeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

// The files as they are, when they hold a current certificate, its key, and
// nobody but the user can read them.
ServerIdentity readIdentity(const QString& folder)
{
    const QString keyPath = serverKeyPath(folder);
    struct stat info {};
    if (::stat(QFile::encodeName(keyPath).constData(), &info) != 0 || (info.st_mode & 0077) != 0 ||
        info.st_uid != ::getuid())
        return ServerIdentity();
    const QByteArray certPem = readSmallFile(serverCertificatePath(folder));
    const QByteArray keyPem = readSmallFile(keyPath);
    if (!keyMatches(certPem, keyPem))
        return ServerIdentity();
    ServerIdentity identity;
    const QList<QSslCertificate> certs = QSslCertificate::fromData(certPem, QSsl::Pem);
    if (certs.size() != 1)
        return ServerIdentity();
    identity.certificate = certs.constFirst();
    identity.key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (identity.isNull() ||
        identity.certificate.expiryDate() < QDateTime::currentDateTimeUtc().addDays(1))
        return ServerIdentity();
    return identity;
}

} // namespace

QString serverCertificatePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("remote-view.crt"));
}

QString serverKeyPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("remote-view.key"));
}

ServerIdentity loadOrCreateServerIdentity(const QString& folder, Error* error)
{
    ServerIdentity identity = readIdentity(folder);
    if (!identity.isNull())
        return identity;
    QByteArray certPem;
    QByteArray keyPem;
    if (!makeIdentity(&certPem, &keyPem)) {
        if (error)
            *error = Error{ErrorCode::Io, QStringLiteral("无法生成远程查看的证书")};
        return ServerIdentity();
    }
    // The key first: a certificate is never left without its key.
    if (!writePrivateFile(serverKeyPath(folder), keyPem) ||
        !writePrivateFile(serverCertificatePath(folder), certPem)) {
        if (error)
            *error = Error{ErrorCode::Io, QStringLiteral("无法在“%1”保存远程查看的证书")
                                              .arg(QDir::toNativeSeparators(folder))};
        return ServerIdentity();
    }
    identity = readIdentity(folder);
    if (identity.isNull() && error)
        *error = Error{ErrorCode::Io, QStringLiteral("无法读取远程查看的证书")};
    return identity;
}

QString certificateFingerprint(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return {};
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

} // namespace orvalo
