// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <string>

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
// Reply caps of the endpoints whose answer is a word, a day count, a token or a pair of issued
// credentials: anything longer is no answer the client could use.
inline constexpr qsizetype kShortReplyBytes = 512;
// The net check (addresses, version, download address) and the user check (the account line).
inline constexpr qsizetype kAccountReplyBytes = 4096;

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

// One request as the asynchronous layer sends it.
struct HttpCall
{
    QString url;
    bool post = false; // a form post (no redirects) instead of a GET (redirects followed)
    FormFields fields; // the form, for a post
    int readTimeoutMs = kDocumentReadTimeoutMs;
    int deadlineMs = 0; // 0: readTimeoutMs + kReplyGraceMs
    qsizetype replyCap = kMaxReplyBytes;
};

// How a request ended.
enum class HttpFailure
{
    None,       // a reply arrived whole with a status below 300 (below 400 for a GET)
    NotSent,    // no connection stood: the service never saw the request
    NoAnswer,   // the request was sent, but no whole reply arrived in time: its outcome is unknown
    TooLarge,   // the reply was longer than the request's cap
    HttpStatus, // the service answered with an error status (or a redirect, for a post)
    Broken,     // the transfer broke off, or the client could not run it
    Cancelled,  // the caller abandoned the request
};

struct HttpReply
{
    HttpFailure failure = HttpFailure::Broken;
    QString text; // the decoded body, on success
    long status = 0;
    std::string detail; // for the log; never holds the posted values

    bool ok() const { return failure == HttpFailure::None; }
    // True when the service may have acted on the request without the client learning of it.
    bool outcomeUnknown() const { return failure == HttpFailure::NoAnswer; }
};

// Lets another thread abandon a running transfer: the transfer notices within a moment and
// ends with HttpFailure::Cancelled.
class TransferControl
{
public:
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

    // The transfer registers the handle it waits on, so that cancel() can wake it.
    void attach(void* multiHandle);
    void detach();

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    void* m_multi = nullptr;
};

// Runs one call on the calling thread until it ends, is abandoned through control (may be
// null) or fails. The asynchronous layer runs it on a worker.
HttpReply performCall(const HttpCall& call, TransferControl* control);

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
