// SPDX-License-Identifier: GPL-3.0-or-later
// Requests to the account service through libcurl. Each request drives one easy handle through
// the multi interface so that the read time-out is a precise inactivity limit in milliseconds;
// the caller still sees one blocking call.
#include "service/http.h"

#include "chinese/chinese.h"
#include "service/log.h"

#include <QUrl>
#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <string>

namespace qv::service {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kGetUserAgent = "iisuser_class";
constexpr const char* kPostUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* kAccept = "Accept: text/html, */*";
constexpr long kMaxRedirects = 15;

// Error codes of the request layer beyond libcurl's own (which are below 1000).
constexpr int kHttpStatusBase = 100000; // + the HTTP status
constexpr int kReadTimedOut = 1001;
constexpr int kDeadlinePassed = 1004;
constexpr int kReplyTooLarge = 1002;
constexpr int kSetupFailed = 1003;

struct Request
{
    QByteArray url;
    bool post = false;
    QByteArray body;
    const char* userAgent = kGetUserAgent;
    bool followRedirects = false;
    int readTimeoutMs = kDocumentReadTimeoutMs;
    int deadlineMs = kDocumentReadTimeoutMs + kReplyGraceMs;
};

struct Reply
{
    long status = 0;
    std::string body;
};

// What the callbacks see: the body so far, whether a connection stands, the time the first one
// stood, and the time of the last sign of life (the connection, a header or body byte).
struct TransferState
{
    std::string body;
    SteadyClock::time_point firstConnected;
    SteadyClock::time_point lastActivity;
    bool connected = false;
    bool tooLarge = false;
};

// Called once the connection stands, before each request is sent (redirects included): the
// silence that counts against the read time-out starts here.
int onConnected(void* user, char* /*remoteIp*/, char* /*localIp*/, int /*remotePort*/,
                int /*localPort*/)
{
    auto* state = static_cast<TransferState*>(user);
    state->lastActivity = SteadyClock::now();
    if (!state->connected) {
        state->firstConnected = state->lastActivity;
    }
    state->connected = true;
    return CURL_PREREQFUNC_OK;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    state->lastActivity = SteadyClock::now();
    if (state->body.size() + bytes > static_cast<size_t>(kMaxReplyBytes)) {
        state->tooLarge = true;
        return 0; // aborts the transfer
    }
    state->body.append(data, bytes);
    return bytes;
}

size_t onHeader(char* /*data*/, size_t size, size_t count, void* user)
{
    static_cast<TransferState*>(user)->lastActivity = SteadyClock::now();
    return size * count;
}

// libcurl's process-wide set-up, done once before the first request.
void ensureCurlReady()
{
    static const bool ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)ready;
}

struct EasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

Error curlError(CURLcode code)
{
    return Error{static_cast<int>(code), curl_easy_strerror(code)};
}

Result<Reply> perform(const Request& request)
{
    ensureCurlReady();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        return Error{kSetupFailed, "the HTTP client could not be created"};
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, kAccept));
    if (request.post) {
        headers.reset(curl_slist_append(headers.release(),
                                        "Content-Type: application/x-www-form-urlencoded"));
        // No "Expect: 100-continue" pause before the body.
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
    }

    TransferState state;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &state);
    curl_easy_setopt(e, CURLOPT_PROXY, ""); // the service is always reached directly
    if (request.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    curl_multi_add_handle(multi.get(), e);
    const auto start = SteadyClock::now();
    state.lastActivity = start;
    bool timedOut = false;
    bool deadlinePassed = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), e);
            return Error{kSetupFailed, "the HTTP transfer failed"};
        }
        if (running == 0) {
            break;
        }
        const auto now = SteadyClock::now();
        // Before the connection stands, libcurl's connect time-out governs; the limit here only
        // guards against waiting for ever.
        const qint64 limit = state.connected ? request.readTimeoutMs : kConnectTimeoutMs + 1000;
        const qint64 idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - state.lastActivity).count();
        if (idle >= limit) {
            timedOut = true;
            break;
        }
        qint64 wait = std::min<qint64>(limit - idle, state.connected ? limit : 100);
        if (state.connected) {
            // However lively the reply, it must be complete by the overall deadline.
            const qint64 spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - state.firstConnected)
                    .count();
            if (spent >= request.deadlineMs) {
                deadlinePassed = true;
                break;
            }
            wait = std::min<qint64>(wait, request.deadlineMs - spent);
        }
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait), nullptr);
    }

    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
            result = msg->data.result;
        }
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi.get(), e);

    if (timedOut) {
        return Error{kReadTimedOut, "the service did not answer in time"};
    }
    if (deadlinePassed) {
        return Error{kDeadlinePassed, "the service's reply did not arrive whole in time"};
    }
    if (state.tooLarge) {
        return Error{kReplyTooLarge, "the reply was too large"};
    }
    if (result != CURLE_OK) {
        return curlError(result);
    }
    return Reply{status, std::move(state.body)};
}

QString decodeReply(const std::string& body)
{
    return QString::fromStdU16String(chinese::decodeAnsi(body));
}

// Where a request went, as the log shows it: scheme, host, port and path. The query (it may
// carry an account name or a list key) and any user information stay out.
QString logAddress(const QString& url)
{
    return QUrl(url)
        .adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}

} // namespace

QByteArray encodeAddress(const QString& url)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = url.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unsafe = byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' ||
                            c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
        if (unsafe) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

bool isWebAddress(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

QByteArray encodeForm(const FormFields& fields)
{
    QByteArray body;
    for (const FormField& field : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QUrl::toPercentEncoding(field.name);
        body += '=';
        body += QUrl::toPercentEncoding(field.value);
    }
    return body;
}

QString HttpGetText(const QString& url)
{
    return fetchText(url, kDocumentReadTimeoutMs);
}

QString fetchText(const QString& url, int readTimeoutMs, int deadlineMs)
{
    Request request;
    request.url = encodeAddress(url);
    request.userAgent = kGetUserAgent;
    request.followRedirects = true;
    request.readTimeoutMs = readTimeoutMs;
    request.deadlineMs = deadlineMs > 0 ? deadlineMs : readTimeoutMs + kReplyGraceMs;
    const Result<Reply> reply = perform(request);
    if (!reply) {
        qCWarning(lcService).noquote()
            << "GET" << logAddress(url)
            << "failed:" << QString::fromStdString(reply.error().message);
        return {};
    }
    if (reply.value().status >= 400) {
        qCWarning(lcService).noquote()
            << "GET" << logAddress(url) << "failed: HTTP status" << reply.value().status;
        return {};
    }
    return decodeReply(reply.value().body);
}

Result<QString> PostForm(const QString& url, const FormFields& fields, int readTimeoutMs)
{
    return postFormWithin(url, fields, readTimeoutMs, readTimeoutMs + kReplyGraceMs);
}

Result<QString> postFormWithin(const QString& url, const FormFields& fields, int readTimeoutMs,
                               int deadlineMs)
{
    Request request;
    request.url = encodeAddress(url);
    request.post = true;
    request.body = encodeForm(fields);
    request.userAgent = kPostUserAgent;
    request.followRedirects = false;
    request.readTimeoutMs = readTimeoutMs;
    request.deadlineMs = deadlineMs;
    Result<Reply> reply = perform(request);
    if (!reply) {
        // The fields (a password among them) stay out of the log, as they stay out of the error.
        qCWarning(lcService).noquote()
            << "POST" << logAddress(url)
            << "failed:" << QString::fromStdString(reply.error().message);
        return reply.error();
    }
    const long status = reply.value().status;
    if (status >= 300) {
        // A redirect is not followed here, so its body is no answer of the service.
        qCWarning(lcService).noquote()
            << "POST" << logAddress(url) << "failed: HTTP status" << status;
        return Error{kHttpStatusBase + static_cast<int>(status),
                     "HTTP status " + std::to_string(status)};
    }
    return decodeReply(reply.value().body);
}

} // namespace qv::service
