// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/service.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>

namespace qv::server {

namespace {

// Every protocol request lives under this path; answer strips it and the trailing ".php" to get
// the endpoint name.
constexpr std::string_view kAdminPrefix = "/sysadmin/useradmin/";
// A required field longer than this is not looked up. The request gets the answer for wrong
// credentials instead.
constexpr std::size_t kMaxFieldBytes = 256;

// Every endpoint: its name under /sysadmin/useradmin/ (without ".php"), its method, whether it
// has the "_en" and "_tw" language forms, and the fields it needs.
struct Endpoint
{
    std::string_view name;
    std::string_view method;
    bool languages;
    // answer refuses a request with 400 when any of these fields is absent, then checks each one
    // against kMaxFieldBytes.
    std::vector<std::string_view> required;
};

// The table is built once, on the first call. answer compares a request name with each entry and,
// for entries with languages, with its "_en" and "_tw" forms.
const std::vector<Endpoint>& endpoints()
{
    static const std::vector<Endpoint> table = {
        {"netcheckqv85", "GET", false, {}},
        {"usercheckqv85", "POST", true, {"UserID", "Upassword"}},
        {"vpnlistqv85", "GET", true, {"viewstr", "viewuser"}},
        {"flushvpnlistqv85", "GET", true, {"viewstr", "viewuser"}},
        {"statuscheckqv85",
         "POST",
         false,
         {"serverip", "userpeerip", "clientip", "uniqueid", "username", "xmitdata", "recvdata",
          "onlinetime"}},
        {"datecheckqv85", "POST", true, {"UserID", "Upassword"}},
        {"ipcheckqv85", "POST", false, {"serverip", "username", "Upassword", "checkcode"}},
        {"user_self_new_saveqv85",
         "POST",
         false,
         {"UserID", "Upassword", "Upassword2", "User_True", "User_Mobile", "Email_Address",
          "User_QQ", "User_Address", "usersid"}},
        {"reckon_new_saveqv85", "POST", false, {"UserID", "Upassword", "mycardid", "mycardpass"}},
        {"mypass_saveqv85", "POST", false, {"UserID", "Upassword", "Upassword1", "Upassword2"}},
    };
    return table;
}

// The answer to a request with a field longer than kMaxFieldBytes: what the request answers for
// a wrong account (or, for the fields of a card and a new password, a wrong card and an
// unacceptable password). Line lists answer an empty list.
std::string_view tooLongAnswer(std::string_view endpoint, std::string_view field)
{
    if (endpoint == "vpnlistqv85" || endpoint == "flushvpnlistqv85") {
        return "";
    }
    if (endpoint == "user_self_new_saveqv85") {
        return "0";
    }
    if (endpoint == "reckon_new_saveqv85") {
        // Card fields get "2", the wrong-card code, and the account fields get "1", the same codes
        // topUp returns.
        return field == "mycardid" || field == "mycardpass" ? "2" : "1";
    }
    if (endpoint == "mypass_saveqv85") {
        // The new-password fields get "0", like an unacceptable new password in changePassword;
        // the old credentials get "1".
        return field == "Upassword1" || field == "Upassword2" ? "0" : "1";
    }
    return "error"; // user check, expiry check, line check, heartbeat
}

// Sets only the status and body; every other Reply field keeps its default.
Reply plain(std::string body, int status = 200)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// A refusal of the request itself (not an answer of the protocol): plain ASCII text.
Reply refuse(int status, const std::string& why)
{
    return plain(why + "\n", status);
}

// A missing field and an empty one both give "". For required fields, answer has already refused
// any request where the field is absent.
std::string field(const FormFields& f, std::string_view name)
{
    const std::string* v = findField(f, name);
    return v ? *v : std::string();
}

// Tests ASCII letters and digits only, whatever the locale; the empty string is false.
bool isAlnum(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// UTC time to the millisecond. For example, 86401500 ms gives day 1 and 1500 ms into it:
// "1970-01-02T00:00:01.500Z".
std::string isoTime(std::chrono::system_clock::time_point t)
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const long days = static_cast<long>(ms / 86400000);
    const long long inDay = ms % 86400000;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%sT%02lld:%02lld:%02lld.%03lldZ", formatDate(days).c_str(),
                  inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000);
    return buf;
}

// Escapes the four characters that matter in element text and double-quoted attributes; single
// quotes pass through unchanged.
std::string escapeHtml(const std::string& s)
{
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The title and body are inserted unescaped; callers escape any seed text they put in.
std::string htmlPage(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title>\n<style>body{font-family:sans-serif;margin:6px;font-size:13px}"
           "h1{color:#c0392b;font-size:16px;margin:2px 0}</style></head>\n<body>" +
           body + "</body></html>\n";
}

} // namespace

// Splits at the first ':'. "none" and "refuse" take no argument, stall takes 0 to 600000 ms,
// status takes 400 to 599, and body takes any text after the colon. So "body:" gives an empty body
// while "body" fails. The output fault is only written on success, so on failure the caller's
// value stays unchanged.
bool parseFault(const std::string& setting, Fault& fault)
{
    const auto colon = setting.find(':');
    const std::string kind = setting.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : setting.substr(colon + 1);
    auto number = [&arg](int& out) {
        const auto [ptr, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), out);
        return ec == std::errc() && ptr == arg.data() + arg.size();
    };
    Fault f;
    if (kind == "none" && arg.empty()) {
        f.kind = Fault::Kind::None;
    } else if (kind == "refuse" && arg.empty()) {
        f.kind = Fault::Kind::Refuse;
    } else if (kind == "stall" && number(f.stallMs) && f.stallMs >= 0 && f.stallMs <= 600000) {
        f.kind = Fault::Kind::Stall;
    } else if (kind == "status" && number(f.status) && f.status >= 400 && f.status <= 599) {
        f.kind = Fault::Kind::Status;
    } else if (kind == "body" && colon != std::string::npos) {
        f.kind = Fault::Kind::Body;
        f.body = arg;
    } else {
        return false;
    }
    fault = f;
    return true;
}

// Chains MD5 hex digests of the name and the password with fixed strings. lineCheck compares the
// client's checkcode with the result.
std::string dialCheckCode(const std::string& name, const std::string& password)
{
    const std::string nameDigest = md5Hex(md5Hex(name) + "wobi");
    const std::string passwordDigest = md5Hex(md5Hex(password) + "trilv");
    const std::string token1 = md5Hex(nameDigest + passwordDigest + "mirtsag");
    const std::string token2 = md5Hex(token1 + "quembod");
    return md5Hex(token1 + "729" + token2);
}

// The digest is 32 hex characters, so substr(10, 22) takes its last 22. The final eight hex
// characters are what lineList expects as viewstr.
std::string listKey(const std::string& name, const std::string& password)
{
    const std::string credential = md5Hex(name + password);
    return md5Hex(md5Hex(credential).substr(10, 22)).substr(0, 8);
}

// When a log path is given and the file cannot be opened for appending, the constructor throws, so
// the service never runs without the log it was asked for.
Service::Service(Seed seed, Store& store, std::string serviceHost, std::string defaultHost,
                 const std::string& logPath, bool logValues)
  : m_seed(std::move(seed))
  , m_store(store)
  , m_serviceHost(std::move(serviceHost))
  , m_defaultHost(std::move(defaultHost))
  , m_logValues(logValues)
{
    if (!logPath.empty()) {
        m_log.open(logPath, std::ios::app | std::ios::binary);
        if (!m_log) {
            throw std::runtime_error("cannot write the log file " + logPath);
        }
    }
}

// The offset is updated atomically: compare_exchange_weak reloads offset after losing a race and
// retries, so concurrent steps all take effect. A step that would leave the offset beyond
// kMaxClockOffsetSeconds either way is refused, and the offset stays unchanged.
bool Service::advanceClock(long long seconds)
{
    // A step of more than twice the bound can never end within it; refusing it first keeps
    // the sum below from overflowing.
    if (seconds < -2 * kMaxClockOffsetSeconds || seconds > 2 * kMaxClockOffsetSeconds) {
        return false;
    }
    long long offset = m_clockOffset.load();
    long long next = 0;
    do {
        next = offset + seconds;
        if (next < -kMaxClockOffsetSeconds || next > kMaxClockOffsetSeconds) {
            return false;
        }
    } while (!m_clockOffset.compare_exchange_weak(offset, next));
    return true;
}

// Wall-clock seconds since the epoch plus the offset set by advanceClock; every date decision of
// the service goes through this.
long long Service::now() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           m_clockOffset.load();
}

long Service::today() const
{
    const long long t = now();
    // Rounds down for times before the epoch: -1 gives (-1 - 86399) / 86400 = -1, the previous
    // day, not 0.
    return static_cast<long>(t >= 0 ? t / 86400 : (t - 86399) / 86400);
}

// Precedence is the host passed in, then the seed's service_host, then the first listening
// address.
std::string Service::serviceHost() const
{
    if (!m_serviceHost.empty()) {
        return m_serviceHost;
    }
    return m_seed.values.serviceHost.empty() ? m_defaultHost : m_seed.values.serviceHost;
}

// For Traditional, the text is converted from the Chinese string; the English string is used only
// for English.
std::string Service::text(Language lang, const std::string& chinese,
                          const std::string& english) const
{
    switch (lang) {
        case Language::English:
            return english;
        case Language::Traditional:
            return toTraditional(chinese);
        case Language::Chinese:
            break;
    }
    return chinese;
}

void Service::setFault(const std::string& listen, const Fault& fault)
{
    std::lock_guard lock(m_faultMutex);
    if (fault.kind == Fault::Kind::None) {
        // Kind None removes the entry, so lookups fall back to a "*" fault or to none.
        m_faults.erase(listen);
    } else {
        m_faults[listen] = fault;
    }
}

void Service::clearFaults()
{
    std::lock_guard lock(m_faultMutex);
    m_faults.clear();
}

// An exact address wins over "*". Unlike receive, this lookup ignores pathFilter.
Fault::Kind Service::faultKind(const std::string& listen) const
{
    std::lock_guard lock(m_faultMutex);
    for (const auto& key : {listen, std::string("*")}) {
        const auto it = m_faults.find(key);
        if (it != m_faults.end()) {
            return it->second.kind;
        }
    }
    return Fault::Kind::None;
}

// The whole line is built before the mutex is taken and then written and flushed under it, so
// lines from concurrent requests never interleave.
void Service::log(const Incoming& in, const FormFields& form)
{
    if (!m_log.is_open()) {
        return;
    }
    // Each field as [name, value], or as [name, length of the value] unless values are asked
    // for; the query of the address likewise, so that no secret reaches the log by default.
    auto fields = [this](const FormFields& list) {
        std::string out = "[";
        for (std::size_t i = 0; i < list.size(); ++i) {
            out +=
                (i ? ",[" : "[") + jsonString(list[i].first) + "," +
                (m_logValues ? jsonString(list[i].second) : std::to_string(list[i].second.size())) +
                "]";
        }
        return out + "]";
    };
    const auto q = in.target.find('?');
    std::string line = "{\"time\":" + jsonString(isoTime(std::chrono::system_clock::now())) +
                       ",\"listen\":" + jsonString(in.listen) +
                       ",\"remote\":" + jsonString(in.remoteAddr) +
                       ",\"method\":" + jsonString(in.method);
    // With values requested, the full target, query included, is logged. Otherwise the query is
    // parsed and each value is reduced to its length, so "?viewuser=bob" logs ["viewuser",3].
    if (m_logValues || q == std::string::npos) {
        line += ",\"path\":" + jsonString(in.target);
    } else {
        line += ",\"path\":" + jsonString(in.target.substr(0, q)) +
                ",\"query\":" + fields(parseForm(in.target.substr(q + 1)));
    }
    line += ",\"user_agent\":" + jsonString(in.userAgent) + ",\"accept\":" + jsonString(in.accept) +
            ",\"content_type\":" + jsonString(in.contentType) + ",\"form\":" + fields(form) + "}\n";
    std::lock_guard lock(m_logMutex);
    m_log << line;
    m_log.flush();
}

Service::Received Service::receive(const Incoming& in)
{
    const std::string path = in.target.substr(0, in.target.find('?'));
    // rfind(..., 0) == 0 is a prefix test, so a type such as "application/x-www-form-urlencoded;
    // charset=gbk" still counts.
    const bool formBody =
        in.method == "POST" && in.contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
    // Logging comes before the fault check, so faulted and stalled requests are logged too.
    log(in, formBody ? parseForm(in.body) : FormFields{});

    // Faults come before anything else, as a broken host would behave.
    Fault fault;
    {
        std::lock_guard lock(m_faultMutex);
        // The exact address is tried first, then "*". A fault whose pathFilter does not occur in
        // the path is skipped, so a filtered fault on the address can fall through to a wildcard
        // one.
        for (const auto& key : {in.listen, std::string("*")}) {
            const auto it = m_faults.find(key);
            if (it != m_faults.end() && (it->second.pathFilter.empty() ||
                                         path.find(it->second.pathFilter) != std::string::npos)) {
                fault = it->second;
                break;
            }
        }
    }
    switch (fault.kind) {
        case Fault::Kind::Stall:
            // A positive stall returns only the delay, with an empty reply; "stall:0" falls
            // through and is answered at once.
            if (fault.stallMs > 0) {
                return Received{fault.stallMs, {}};
            }
            break;
        case Fault::Kind::Status:
            return Received{0, refuse(fault.status, "fault switched on")};
        case Fault::Kind::Body:
            return Received{0, plain(toGbk(fault.body))};
        case Fault::Kind::None:
        // A refusing listener is closed by Listeners; a request that still arrives here is
        // answered normally.
        case Fault::Kind::Refuse:
            break;
    }
    return Received{0, answer(in)};
}

// The checks run in a fixed order, which decides the status: unknown path 404, wrong method 405,
// non-form POST 415, missing field 400. Only then are overlong fields and the endpoint itself
// handled.
Reply Service::answer(const Incoming& in)
{
    const auto q = in.target.find('?');
    const std::string path = in.target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : in.target.substr(q + 1);
    const bool formBody =
        in.method == "POST" && in.contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
    const FormFields form = formBody ? parseForm(in.body) : FormFields{};

    // The pages.
    static const std::vector<std::string> pages = {"/qvclient/maintop.htm", "/qvclient/news.htm",
                                                   "/qvclient/top.htm", "/qvclient/right.htm"};
    if (std::find(pages.begin(), pages.end(), path) != pages.end()) {
        if (in.method != "GET" && in.method != "HEAD") {
            Reply r = refuse(405, "method not allowed");
            r.allow = "GET, HEAD";
            return r;
        }
        // Cuts "/qvclient/" from the path, leaving a page name such as "news.htm".
        return page(path.substr(std::string_view("/qvclient/").size()));
    }

    // The requests: /sysadmin/useradmin/<name>[_en|_tw].php
    if (!path.starts_with(kAdminPrefix) || !path.ends_with(".php")) {
        return refuse(404, "not found");
    }
    // Cuts the prefix and ".php", so "/sysadmin/useradmin/usercheckqv85_en.php" gives
    // "usercheckqv85_en".
    std::string name = path.substr(kAdminPrefix.size(), path.size() - kAdminPrefix.size() - 4);
    Language lang = Language::Chinese;
    const Endpoint* endpoint = nullptr;
    // The "_en" and "_tw" forms match only entries with languages set, so "netcheckqv85_en.php" is
    // a 404.
    for (const auto& e : endpoints()) {
        if (name == e.name) {
            endpoint = &e;
        } else if (e.languages && name == std::string(e.name) + "_en") {
            endpoint = &e;
            lang = Language::English;
        } else if (e.languages && name == std::string(e.name) + "_tw") {
            endpoint = &e;
            lang = Language::Traditional;
        }
    }
    if (!endpoint) {
        return refuse(404, "not found");
    }
    // HEAD is accepted wherever GET is; a refusal names the allowed methods in its Allow header.
    if (in.method != endpoint->method && !(endpoint->method == "GET" && in.method == "HEAD")) {
        Reply r = refuse(405, "method not allowed");
        r.allow = endpoint->method == "GET" ? "GET, HEAD" : "POST";
        return r;
    }
    if (endpoint->method == "POST" && !formBody) {
        return refuse(415, "the fields are sent as application/x-www-form-urlencoded");
    }
    // POST endpoints read only the body and GET endpoints only the query; a query on a POST is
    // ignored.
    const FormFields fields = endpoint->method == "POST" ? form : parseForm(query);
    for (const auto& required : endpoint->required) {
        if (!findField(fields, required)) {
            return refuse(400, "missing field " + std::string(required));
        }
    }
    // A value longer than any the service keeps cannot name an account, a card or a password of
    // it: the request gets the answer it gets for a wrong one, in the words of the protocol.
    for (const auto& required : endpoint->required) {
        if (findField(fields, required)->size() > kMaxFieldBytes) {
            return plain(std::string(tooLongAnswer(endpoint->name, required)));
        }
    }

    const std::string_view n = endpoint->name;
    if (n == "netcheckqv85") {
        return netCheck(in);
    }
    if (n == "usercheckqv85") {
        return userCheck(fields, lang);
    }
    if (n == "vpnlistqv85" || n == "flushvpnlistqv85") {
        return lineList(fields, lang);
    }
    if (n == "statuscheckqv85") {
        return heartbeat(fields, in);
    }
    if (n == "datecheckqv85") {
        return dateCheck(fields, lang);
    }
    if (n == "ipcheckqv85") {
        return lineCheck(fields);
    }
    if (n == "user_self_new_saveqv85") {
        return registration(fields);
    }
    if (n == "reckon_new_saveqv85") {
        return topUp(fields);
    }
    // Every other table entry has been matched above, so only mypass_saveqv85 is left.
    return changePassword(fields);
}

Reply Service::netCheck(const Incoming& in)
{
    const auto& v = m_seed.values;
    const std::string publicIp = v.publicIp == "auto" ? in.remoteAddr : v.publicIp;
    return plain(toGbk(publicIp + "-" + v.bypassIp + "|" + v.latestVersion + "-" + v.updateMode +
                       "|" + serviceHost() + "|(" + v.downloadUrl + ")|" + v.rotation));
}

// Checks in order: wrong account or password gives "error"; state useup gives "useup"; a trial
// past its date gives "useup"; state expire or a past date gives "expire". An empty result means
// accepted. An expiry date that does not parse counts as run out; the expiry day itself still
// counts as valid.
std::string Service::refusal(const std::optional<Account>& account, const std::string& password)
{
    if (!account || account->password != password) {
        return "error";
    }
    if (account->state == "useup") {
        return "useup";
    }
    long expires = 0;
    const bool runOut = !parseDate(account->expires, expires) || expires < today();
    if (runOut && account->trial) {
        return "useup"; // the free test time of a self-registered account is over
    }
    if (account->state == "expire" || runOut) {
        return "expire";
    }
    return {};
}

Reply Service::userCheck(const FormFields& f, Language lang)
{
    const auto account = m_store.account(field(f, "UserID"));
    const std::string no = refusal(account, field(f, "Upassword"));
    if (!no.empty()) {
        return plain(no);
    }
    long expires = 0;
    parseDate(account->expires, expires);
    // Days left is 0 on the expiry day itself.
    const std::string days = std::to_string(expires - today());
    return plain(toGbk(text(lang, "到期日期：" + account->expires + "  剩余天数：" + days,
                            "Expiry date: " + account->expires + "  Days left: " + days)));
}

Reply Service::lineList(const FormFields& query, Language lang)
{
    const auto account = m_store.account(field(query, "viewuser"));
    // viewstr must equal the key made from the stored name and password, so a password change
    // invalidates earlier keys.
    if (!account || listKey(account->name, account->password) != field(query, "viewstr")) {
        return plain({}); // an empty list: the client reports it cannot load the lines
    }
    std::string doc;
    for (const auto& area : m_seed.areas) {
        // English uses nameEn when it is set and otherwise the Chinese name unchanged; Traditional
        // converts the Chinese name.
        doc +=
            "[" +
            (lang == Language::English && !area.nameEn.empty() ? area.nameEn
                                                               : text(lang, area.name, area.name)) +
            "]\r\n";
        for (const auto& line : area.lines) {
            const std::string lineName = lang == Language::English && !line.nameEn.empty()
                                             ? line.nameEn
                                             : text(lang, line.name, line.name);
            // Each entry is "name=address,rate,0,mark" followed by CRLF, under a "[area]" header.
            // This layout is why seed names may not contain '=' or brackets and rate and mark may
            // not contain ','.
            doc += lineName + "=" + scrambleLineAddress(line.server) + "," + line.rate + ",0," +
                   line.mark + "\r\n";
        }
    }
    return plain(toGbk(doc));
}

Reply Service::heartbeat(const FormFields& f, const Incoming& in)
{
    const auto account = m_store.account(field(f, "username"));
    if (!account) {
        return plain("error");
    }
    // A computer is known by its public address; the connection's address when none is sent.
    std::string computer = field(f, "userpeerip");
    if (computer.empty()) {
        computer = in.remoteAddr;
    }
    const long long t = now();
    std::lock_guard lock(m_sessionMutex);
    auto& sessions = m_sessions[account->name];
    // Sessions silent for longer than kOnlineWindowSeconds are dropped first, which frees their
    // places for this count.
    std::erase_if(sessions,
                  [t](const Session& s) { return t - s.lastSeen > kOnlineWindowSeconds; });
    auto it = std::find_if(sessions.begin(), sessions.end(),
                           [&computer](const Session& s) { return s.computer == computer; });
    if (it == sessions.end()) {
        sessions.push_back(Session{computer, t, t});
        it = sessions.end() - 1;
    }
    it->lastSeen = t;
    // The computers that came online first keep their place; a later one over the limit is
    // told to hang up and forgotten.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return a.firstSeen < b.firstSeen; });
    const auto rank =
        std::find_if(sessions.begin(), sessions.end(),
                     [&computer](const Session& s) { return s.computer == computer; }) -
        sessions.begin();
    // The rank is 0-based. With computers = 2, a third computer gets rank 2 and is refused and
    // removed, so it can try again once an earlier one goes quiet.
    if (rank >= account->computers) {
        sessions.erase(sessions.begin() + rank);
        return plain(std::string(kTooManyComputers));
    }
    return plain("ok");
}

Reply Service::dateCheck(const FormFields& f, Language lang)
{
    const auto account = m_store.account(field(f, "UserID"));
    const std::string no = refusal(account, field(f, "Upassword"));
    if (!no.empty()) {
        return plain(no);
    }
    long expires = 0;
    parseDate(account->expires, expires);
    return plain(
        toGbk(text(lang, "剩余天数:", "remaind day:") + std::to_string(expires - today())));
}

// Returns the first line, in seed order, whose server matches exactly; later duplicates are never
// found.
const Line* Service::findLine(const std::string& server) const
{
    for (const auto& area : m_seed.areas) {
        for (const auto& line : area.lines) {
            if (line.server == server) {
                return &line;
            }
        }
    }
    return nullptr;
}

Reply Service::lineCheck(const FormFields& f)
{
    const std::string name = field(f, "username");
    const std::string password = field(f, "Upassword");
    const auto account = m_store.account(name);
    const std::string no = refusal(account, password);
    if (!no.empty()) {
        return plain(no);
    }
    const Line* line = findLine(field(f, "serverip"));
    // An unknown server and a wrong checkcode both answer "error", the same as a wrong account.
    if (!line || field(f, "checkcode") != dialCheckCode(name, password)) {
        return plain("error");
    }
    const std::string& mark = line->mark;
    // Marks 0, 1 and 3 to 7 get kOwnCredentials, and 8 gets an issued name only. Any other mark,
    // including 2, an empty mark or a longer one, gets both an issued name and an issued password.
    if (mark == "0" || mark == "1" || (mark.size() == 1 && mark[0] >= '3' && mark[0] <= '7')) {
        return plain(std::string(kOwnCredentials));
    }
    // Credentials issued for this account on this server; the same every time they are asked.
    const std::string digest = md5Hex("issued:" + name + ":" + password + ":" + line->server);
    // For account "alice" this is "qv", six hex characters, "-alice".
    const std::string issuedName = "qv" + digest.substr(0, 6) + "-" + name;
    if (mark == "8") {
        // The issued name with the account's own password.
        return plain("1" + std::string(kNameOnlySeparator) + encodeIssuedName(issuedName));
    }
    return plain(encodeIssuedName(issuedName) + std::string(kIssuedSeparator) +
                 scramblePassword(digest.substr(6, 12), digest.substr(18, 8)));
}

Reply Service::registration(const FormFields& f)
{
    if (!m_seed.values.registrationOpen) {
        // Closed registration answers "1" before any field is read.
        return plain("1");
    }
    Registration r;
    r.name = field(f, "UserID");
    r.password = field(f, "Upassword");
    r.trueName = field(f, "User_True");
    r.mobile = field(f, "User_Mobile");
    r.email = field(f, "Email_Address");
    r.qq = field(f, "User_QQ");
    r.address = field(f, "User_Address");
    r.userSid = field(f, "usersid");
    // The name must be 1 to 32 ASCII letters or digits and the password 6 to 32 bytes, equal to
    // its confirmation. At least one of mobile, email, QQ or address must be given. The real name
    // and usersid are not checked.
    if (!isAlnum(r.name) || r.name.size() > 32 || r.password.size() < 6 || r.password.size() > 32 ||
        r.password != field(f, "Upassword2") ||
        (r.mobile.empty() && r.email.empty() && r.qq.empty() && r.address.empty())) {
        return plain("0");
    }
    // With trialDays 1, an account registered today expires tomorrow. Any store result other than
    // Done answers "2".
    r.expires = formatDate(today() + m_seed.values.trialDays);
    return plain(m_store.registerAccount(r) == RegisterResult::Done ? "ok" : "2");
}

Reply Service::topUp(const FormFields& f)
{
    switch (m_store.topUp(field(f, "UserID"), field(f, "Upassword"), field(f, "mycardid"),
                          field(f, "mycardpass"), today())) {
        case TopUpResult::Done:
            return plain("ok");
        case TopUpResult::WrongAccount:
            return plain("1");
        case TopUpResult::WrongCard:
            return plain("2");
        case TopUpResult::CardExpired:
            return plain("3");
    }
    // A store result outside the four handled cases falls out of the switch and answers "0".
    return plain("0");
}

Reply Service::changePassword(const FormFields& f)
{
    const std::string next = field(f, "Upassword1");
    const auto account = m_store.account(field(f, "UserID"));
    // The old credentials are checked before the new password, so a wrong account answers "1" even
    // when the new password is also unacceptable.
    if (!account || account->password != field(f, "Upassword")) {
        return plain("1");
    }
    if (next.size() < 6 || next.size() > 32 || next != field(f, "Upassword2")) {
        return plain("0");
    }
    // The store is given the stored name and old password; a false result answers "1", like a
    // wrong account.
    return plain(m_store.changePassword(account->name, account->password, next) ? "ok" : "1");
}

// answer only passes the four page names, so "news.htm" is the one that reaches the last branch.
// Only area names from the seed are escaped; the fixed texts are inserted as they are.
Reply Service::page(const std::string& name)
{
    std::string body;
    if (name == "top.htm") {
        body = htmlPage("欢迎", "<h1>动态IP加速器</h1><p>全国多地线路，随时切换出口地址。</p>");
    } else if (name == "right.htm") {
        body = htmlPage("公告栏", "<h1>公告</h1><p>新线路已上线，欢迎试用。</p>"
                                  "<p>充值卡可在帐户充值窗口使用。</p><p>如有问题请联系客服。</p>");
    } else if (name == "maintop.htm") {
        body = htmlPage("动态IP", "<h1>动态IP加速器</h1><p>选择地区与线路，点击启动连接。</p>");
    } else {
        std::string list;
        for (const auto& area : m_seed.areas) {
            list += "<li>" + escapeHtml(area.name) + "：" + std::to_string(area.lines.size()) +
                    " 条线路</li>";
        }
        body = htmlPage("新闻", "<h1>线路动态</h1><ul>" + list + "</ul>");
    }
    Reply r = plain(body);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

} // namespace qv::server
