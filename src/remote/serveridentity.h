// The remote view's TLS identity: a self-signed certificate and its private
// key, made with OpenSSL on first use and kept in the program's data folder
// (remote-view.crt, remote-view.key, both readable by the user alone). The
// user checks the certificate's SHA-256 fingerprint, shown in the settings,
// against what the phone's browser shows the first time.
//
// Disk and key work: not on the UI thread.
#pragma once

#include "core/error.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace orvalo {

struct ServerIdentity {
    QSslCertificate certificate;
    QSslKey key;
    bool isNull() const { return certificate.isNull() || key.isNull(); }
};

// The identity kept in `folder`, made (and written 0600) when it is missing,
// damaged or expired. Empty with `error` when it can be neither read nor
// made.
ServerIdentity loadOrCreateServerIdentity(const QString& folder, Error* error);

// The file names inside the folder.
QString serverCertificatePath(const QString& folder);
QString serverKeyPath(const QString& folder);

// "AB:CD:..." : the SHA-256 fingerprint of the certificate's DER bytes, as
// browsers show it.
QString certificateFingerprint(const QSslCertificate& certificate);

} // namespace orvalo
