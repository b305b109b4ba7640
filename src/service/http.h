// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <QList>
#include <QString>

namespace qv::service {

// Read time-outs of the form posts, in milliseconds.
inline constexpr int kFormReadTimeoutMs = 2000;      // user check, heartbeat, expiry, forms
inline constexpr int kLineCheckReadTimeoutMs = 4000; // pre-dial line check
// Read time-out of document fetches.
inline constexpr int kDocumentReadTimeoutMs = 30000;
// Time allowed to open a connection, as the system's network stack gives it.
inline constexpr int kConnectTimeoutMs = 21000;
// Time a reply may take to arrive whole beyond its read time-out, counted like the read time-out
// from the moment the connection stands: a reply that keeps trickling without ever falling
// silent for the read time-out still ends by then, so no request blocks the window for long.
inline constexpr int kReplyGraceMs = 3000;
// Largest reply body accepted; a longer reply counts as a broken transfer.
inline constexpr qsizetype kMaxReplyBytes = 16 * 1024 * 1024;

// One field of a form post.
struct FormField
{
    QString name;
    QString value;
};
using FormFields = QList<FormField>;

// Fetches a document with GET (redirects followed, read time-out 30 s of inactivity) and
// decodes it from the Chinese code page. Any failure (no connection, time-out, an HTTP status of
// 400 or more, a broken or oversized transfer) gives an empty text.
QString HttpGetText(const QString& url);

// HttpGetText with another inactivity limit and, when deadlineMs is above 0, another overall
// limit than readTimeoutMs + kReplyGraceMs (tests of stalling and trickling replies use short
// ones).
QString fetchText(const QString& url, int readTimeoutMs, int deadlineMs = 0);

// Posts the fields form-encoded in the given order (names and values percent-encoded as UTF-8),
// without following redirects, and decodes the reply from the Chinese code page. readTimeoutMs
// is the longest silence allowed while waiting for the reply; the whole reply must have arrived
// within readTimeoutMs + kReplyGraceMs of the connection standing. Transport errors, HTTP statuses
// of 300 and more and oversized replies are returned as errors. The error text never contains
// the posted values.
Result<QString> PostForm(const QString& url, const FormFields& fields, int readTimeoutMs);
// PostForm with another overall limit than readTimeoutMs + kReplyGraceMs.
Result<QString> postFormWithin(const QString& url, const FormFields& fields, int readTimeoutMs,
                               int deadlineMs);

// True for an http:// or https:// address with a host: the only kind of address from the
// service that the client hands to the desktop shell, so that a reply can never make it open a
// local file or program.
bool isWebAddress(const QString& url);

// The form body as PostForm sends it: "name=value" pairs joined with "&".
QByteArray encodeForm(const FormFields& fields);

// The address as sent: characters that may not stand in an address (spaces, controls,
// non-ASCII as UTF-8, and "<>\"\\^`{|}") are percent-encoded; everything else, including "%",
// "&" and "?", is kept.
QByteArray encodeAddress(const QString& url);

} // namespace qv::service
