// Addresses that come from the server are only ever shown or opened as web
// pages: http or https URLs with a host. Anything else (file:, javascript:,
// a bare path, a command) is ignored.
#pragma once

#include <QString>
#include <QUrl>

namespace orvalo {

// The address as a web page URL, or an empty QUrl when it is not one.
QUrl webAddress(const QString& text);

// An address of the maker's server or from its pages: a web page URL over
// https, or over http as well when `plainAllowed` (the user chose the server
// or the page); an empty QUrl otherwise.
QUrl serverAddress(const QString& text, bool plainAllowed);

// Opens a web page address in the user's browser. False (and nothing done)
// when it is not a web page address or the system cannot open it. UI thread.
bool openWebPage(const QString& text);

} // namespace orvalo
