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
constexpr int kCancelled = 1005;

Error curlError(CURLcode code)
{
    return Error{static_cast<int>(code), curl_easy_strerror(code)};
}

struct Request
{
    QByteArray url;
    bool post = false;
    QByteArray body;
    const char* userAgent = kGetUserAgent;
    bool followRedirects = false;
    int readTimeoutMs = kDocumentReadTimeoutMs;
    int deadlineMs = kDocumentReadTimeoutMs + kReplyGraceMs;
    qsizetype replyCap = kMaxReplyBytes;
};

struct Reply
{
    long status = 0;
    std::string body;
};

// A failed transfer: the error, and whether the request had gone out (a connection stood)
// before it failed.
struct Failure
{
    Error error;
    bool sent = false;
};

// What the callbacks see: the body so far, whether a connection stands, the time the first one
// stood, and the time of the last sign of life (the connection, a header or body byte).
struct TransferState
{
    std::string body;
    size_t cap = static_cast<size_t>(kMaxReplyBytes);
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
    if (state->body.size() + bytes > state->cap) {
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

// Keeps the multi handle known to the control while the transfer waits on it.
class AttachedControl
{
public:
    AttachedControl(TransferControl* control, CURLM* multi)
      : m_control(control)
    {
        if (m_control != nullptr) {
            m_control->attach(multi);
        }
    }
    ~AttachedControl()
    {
        if (m_control != nullptr) {
            m_control->detach();
        }
    }
    AttachedControl(const AttachedControl&) = delete;
    AttachedControl& operator=(const AttachedControl&) = delete;

private:
    TransferControl* m_control;
};

Result<Reply, Failure> perform(const Request& request, TransferControl* control)
{
    ensureCurlReady();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        return Failure{{kSetupFailed, "the HTTP client could not be created"}, false};
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, kAccept));
    if (request.post) {
        headers.reset(curl_slist_append(headers.release(),
                                        "Content-Type: application/x-www-form-urlencoded"));
        // No "Expect: 100-continue" pause before the body.
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
    }

    TransferState state;
    state.cap = static_cast<size_t>(std::max<qsizetype>(request.replyCap, 0));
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

    const AttachedControl attached(control, multi.get());
    curl_multi_add_handle(multi.get(), e);
    const auto start = SteadyClock::now();
    state.lastActivity = start;
    bool timedOut = false;
    bool deadlinePassed = false;
    bool cancelled = false;
    for (;;) {
        if (control != nullptr && control->cancelled()) {
            cancelled = true;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), e);
            return Failure{{kSetupFailed, "the HTTP transfer failed"}, state.connected};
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
        // A cancel from another thread wakes the poll.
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

    const bool sent = state.connected;
    if (cancelled) {
        return Failure{{kCancelled, "the request was abandoned"}, sent};
    }
    if (timedOut) {
        return Failure{{kReadTimedOut, "the service did not answer in time"}, sent};
    }
    if (deadlinePassed) {
        return Failure{{kDeadlinePassed, "the service's reply did not arrive whole in time"}, sent};
    }
    if (state.tooLarge) {
        return Failure{{kReplyTooLarge, "the reply was too large"}, sent};
    }
    if (result != CURLE_OK) {
        return Failure{curlError(result), sent};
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

namespace {

Request requestFor(const HttpCall& call)
{
    Request request;
    request.url = encodeAddress(call.url);
    request.post = call.post;
    if (call.post) {
        request.body = encodeForm(call.fields);
        request.userAgent = kPostUserAgent;
        request.followRedirects = false;
    } else {
        request.userAgent = kGetUserAgent;
        request.followRedirects = true;
    }
    request.readTimeoutMs = call.readTimeoutMs;
    request.deadlineMs = call.deadlineMs > 0 ? call.deadlineMs : call.readTimeoutMs + kReplyGraceMs;
    request.replyCap = call.replyCap;
    return request;
}

HttpFailure failureKind(const Failure& failure)
{
    switch (failure.error.code) {
        case kCancelled:
            return HttpFailure::Cancelled;
        case kReplyTooLarge:
            return HttpFailure::TooLarge;
        case kReadTimedOut:
        case kDeadlinePassed:
        case CURLE_OPERATION_TIMEDOUT:
            return failure.sent ? HttpFailure::NoAnswer : HttpFailure::NotSent;
        default:
            return failure.sent ? HttpFailure::Broken : HttpFailure::NotSent;
    }
}

} // namespace

void TransferControl::cancel()
{
    m_cancelled.store(true);
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_multi != nullptr) {
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    }
}

void TransferControl::attach(void* multiHandle)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_multi = multiHandle;
}

void TransferControl::detach()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_multi = nullptr;
}

HttpReply performCall(const HttpCall& call, TransferControl* control)
{
    const char* method = call.post ? "POST" : "GET";
    Result<Reply, Failure> reply = perform(requestFor(call), control);
    HttpReply out;
    if (!reply) {
        out.failure = failureKind(reply.error());
        out.detail = reply.error().error.message;
        if (out.failure != HttpFailure::Cancelled) {
            // The fields (a password among them) stay out of the log, as they stay out of the
            // detail.
            qCWarning(lcService).noquote() << method << logAddress(call.url)
                                           << "failed:" << QString::fromStdString(out.detail);
        }
        return out;
    }
    out.status = reply.value().status;
    // A post does not follow redirects, so a redirect's body is no answer of the service.
    if (out.status >= (call.post ? 300 : 400)) {
        qCWarning(lcService).noquote()
            << method << logAddress(call.url) << "failed: HTTP status" << out.status;
        out.failure = HttpFailure::HttpStatus;
        out.detail = "HTTP status " + std::to_string(out.status);
        return out;
    }
    out.failure = HttpFailure::None;
    out.text = decodeReply(reply.value().body);
    return out;
}

QString fetchText(const QString& url, int readTimeoutMs, int deadlineMs)
{
    HttpCall call;
    call.url = url;
    call.readTimeoutMs = readTimeoutMs;
    call.deadlineMs = deadlineMs;
    HttpReply reply = performCall(call, nullptr);
    return reply.ok() ? std::move(reply.text) : QString();
}

Result<QString> PostForm(const QString& url, const FormFields& fields, int readTimeoutMs)
{
    return postFormWithin(url, fields, readTimeoutMs, readTimeoutMs + kReplyGraceMs);
}

Result<QString> postFormWithin(const QString& url, const FormFields& fields, int readTimeoutMs,
                               int deadlineMs)
{
    HttpCall call;
    call.url = url;
    call.post = true;
    call.fields = fields;
    call.readTimeoutMs = readTimeoutMs;
    call.deadlineMs = deadlineMs;
    HttpReply reply = performCall(call, nullptr);
    if (reply.ok()) {
        return std::move(reply.text);
    }
    const int code = reply.failure == HttpFailure::HttpStatus
                         ? kHttpStatusBase + static_cast<int>(reply.status)
                         : kSetupFailed;
    return Error{code, reply.detail};
}

} // namespace qv::service
