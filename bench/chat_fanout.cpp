// Fan-out load generator for the chat protocol: 1 sender + N receivers in one room, on one
// epoll thread, in the manner of the IRC/MQTT harness it is compared with. Each receiver and
// the sender sign in (10018), join (10001) and enter the room (10005); the sender then posts
// room messages (10006) whose content is "<seq> <send_ns> xxx..." at a fixed rate, and every
// receiver computes the delivery latency. Connects to 127.0.0.1 only.
// Usage: chat_fanout --port P --clients N --rate R --seconds S [--payload B] [--drain S]
//        [--room ID] [--prefix b] [--password bench] [--server-pid PID]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Monotonic nanoseconds. The sender writes this value into each message, and receivers subtract it
// from their own reading taken on the same clock in the same process.
uint64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ULL + uint64_t(ts.tv_nsec);
}

// Handshake steps in order; process() moves a connection to the next step on the matching reply,
// and only Ready connections count deliveries.
enum class Stage { SigningIn, Joining, Entering, Ready };

// The id is also the connection's index in conns and its epoll data, so an event leads straight
// back to its connection.
struct Conn
{
    int fd = -1;
    int id = 0;
    bool sender = false;
    // Set when a send fails or when recv reports end of stream or an error; pump then skips the
    // connection.
    bool closed = false;
    Stage stage = Stage::SigningIn;
    std::string user;
    // Consumed prefixes are skipped by offset and compacted when they pass half the buffer,
    // so a backlog does not make every send or read cost O(buffer).
    std::string rbuf;
    size_t roff = 0;
    std::string wbuf; // empty whenever nothing is pending (woff is then 0)
    size_t woff = 0;
    // Deliveries counted for this receiver since the counters were reset before the timed phase.
    uint64_t received = 0;
};

// State shared by all functions; everything runs on one thread.
int epfd = -1;
std::vector<Conn> conns;
// One entry per delivery, in microseconds, for all receivers together.
std::vector<uint32_t> latUs;
uint64_t totalReceived = 0;
uint64_t disconnects = 0;
int roomId = 1001;

// The wire's escaping: quote, slash and backslash get a backslash (no NUL in our texts).
std::string escaped(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 8);
    for (const char c : s) {
        if (c == '"' || c == '/' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// A NUL byte ends each frame, and process() splits the incoming stream on that byte.
std::string frame(int protocol, const std::string &body)
{
    std::string f = "{\"protocol\":" + std::to_string(protocol) + ",\"data\":\"" + escaped(body) +
                    "\",\"version\":50}";
    f += '\0';
    return f;
}

// Sends as much of the pending data as the socket takes. EAGAIN leaves the rest pending; any other
// failure or a zero return marks the connection closed.
void flush(Conn &c)
{
    while (!c.wbuf.empty()) {
        const ssize_t n =
            ::send(c.fd, c.wbuf.data() + c.woff, c.wbuf.size() - c.woff, MSG_NOSIGNAL);
        if (n > 0) {
            c.woff += size_t(n);
            if (c.woff == c.wbuf.size()) {
                c.wbuf.clear();
                c.woff = 0;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        c.closed = true;
        return;
    }
    // After a partial send, compacts once more than half is consumed. For example, a 1000-byte
    // buffer with woff 600 drops 600 bytes and keeps 400 with woff 0.
    if (c.woff > c.wbuf.size() / 2) {
        c.wbuf.erase(0, c.woff);
        c.woff = 0;
    }
    epoll_event ev{};
    // Asks for EPOLLOUT only while data is pending, so a writable socket with nothing to send does
    // not wake the loop. EPOLL_CTL_MOD works because main adds each fd before its first flush.
    ev.events = EPOLLIN | (c.wbuf.empty() ? 0U : uint32_t(EPOLLOUT));
    ev.data.u32 = uint32_t(c.id);
    epoll_ctl(epfd, EPOLL_CTL_MOD, c.fd, &ev);
}

// The fast path reads exactly five characters after the head as digits, which fits five-digit
// protocol numbers such as 10009; the size check makes sure those characters exist. Otherwise the
// key is searched anywhere in the frame, and 0 means it was not found.
int protocolOf(std::string_view f)
{
    // The server writes the number first; look there before searching.
    static constexpr std::string_view head = "{\"protocol\":";
    if (f.size() > head.size() + 5 && f.substr(0, head.size()) == head) {
        int p = 0;
        for (size_t i = head.size(); i < head.size() + 5; ++i)
            p = p * 10 + (f[i] - '0');
        return p;
    }
    const size_t k = f.find("\"protocol\":");
    if (k == std::string_view::npos)
        return 0;
    int p = 0;
    // k + 11 skips the 11-character key "protocol" with its quotes and colon.
    for (size_t i = k + 11; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
        p = p * 10 + (f[i] - '0');
    return p;
}

// t is the time the bytes were read, shared by all frames from one read.
void onMessage(Conn &c, std::string_view f, uint64_t t)
{
    // content is inside the escaped body: \"content\":\"<seq> <ns> ...
    static constexpr std::string_view key = "\\\"content\\\":\\\"";
    const size_t k = f.find(key);
    // The sender ignores its own messages, and frames with no content are ignored.
    if (k == std::string_view::npos || c.sender)
        return;
    // Messages replayed from an earlier run on entry are history, not deliveries. The flag
    // is the body's last member.
    static constexpr std::string_view history = "\\\"Ishistory\\\":true}\",\"version\":50}";
    if (f.size() >= history.size() && f.substr(f.size() - history.size()) == history)
        return;
    // Skips the sequence number up to the first space, then reads the send time. For example,
    // content "17 123456789 xxx" gives ts = 123456789.
    size_t i = k + key.size();
    while (i < f.size() && f[i] != ' ')
        ++i;
    uint64_t ts = 0;
    for (++i; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
        ts = ts * 10 + uint64_t(f[i] - '0');
    // A zero ts means no digits were found; a ts later than the read time is also dropped.
    if (ts == 0 || ts > t)
        return;
    ++c.received;
    ++totalReceived;
    // Nanoseconds to microseconds, capped to fit uint32_t. For example, 2,500,000 ns is stored as
    // 2500.
    latUs.push_back(uint32_t(std::min<uint64_t>((t - ts) / 1000, 0xffffffffU)));
}

// Splits every complete NUL-ended frame from roff onward, and a partial frame at the end waits for
// the next read. The stage decides which protocol a connection is waiting for; other frames are
// dropped.
void process(Conn &c, uint64_t t)
{
    size_t pos = c.roff;
    for (;;) {
        const size_t zero = c.rbuf.find('\0', pos);
        if (zero == std::string::npos)
            break;
        const std::string_view f(c.rbuf.data() + pos, zero - pos);
        const int p = protocolOf(f);
        switch (c.stage) {
        case Stage::SigningIn:
            if (p == 10018) {
                // The reply must carry errorid 0 followed by a comma, or the whole run exits with
                // code 2.
                if (f.find("\\\"errorid\\\":0,") == std::string_view::npos) {
                    std::fprintf(stderr, "sign-in refused for %s\n", c.user.c_str());
                    std::exit(2);
                }
                c.stage = Stage::Joining;
                // Replies are only queued here; readConn flushes them after process returns.
                c.wbuf += frame(10001, "{\"userid\":\"" + c.user + "\"}");
            }
            break;
        case Stage::Joining:
            if (p == 10009) {
                c.stage = Stage::Entering;
                c.wbuf += frame(10005, "{\"roomid\":" + std::to_string(roomId) + "}");
            }
            break;
        case Stage::Entering:
            // Entry notices also arrive when other users enter, so only the one naming this user
            // ends the step.
            if (p == 10005 &&
                f.find("\\\"userid\\\":\\\"" + c.user + "\\\"") != std::string_view::npos) {
                if (f.find("\\\"ok\\\":true") == std::string_view::npos) {
                    std::fprintf(stderr, "entry refused for %s\n", c.user.c_str());
                    std::exit(2);
                }
                c.stage = Stage::Ready;
            }
            break;
        case Stage::Ready:
            if (p == 10006)
                onMessage(c, f, t);
            break;
        }
        pos = zero + 1;
    }
    // If everything is consumed the buffer is cleared; if more than half is consumed it is
    // compacted; otherwise only the offset moves. For example, with 100 bytes, pos 70 erases and
    // pos 30 sets roff = 30.
    if (pos == c.rbuf.size()) {
        c.rbuf.clear();
        c.roff = 0;
    } else if (pos > c.rbuf.size() / 2) {
        c.rbuf.erase(0, pos);
        c.roff = 0;
    } else {
        c.roff = pos;
    }
}

// Reads until a short read or EAGAIN; epoll is level-triggered, so bytes left after a short read
// are reported again. End of stream or an error closes the connection, removes it from epoll and
// counts one disconnect.
void readConn(Conn &c)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.rbuf.append(buf, size_t(n));
            if (size_t(n) < sizeof buf)
                break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (!c.closed) {
            c.closed = true;
            ++disconnects;
            epoll_ctl(epfd, EPOLL_CTL_DEL, c.fd, nullptr);
        }
        return;
    }
    // One time stamp for the whole batch, taken after the socket is drained.
    process(c, nowNs());
    if (!c.wbuf.empty())
        flush(c);
}

// Handles up to 256 events per call. HUP and ERR go through readConn so that recv reports the end
// of stream or error and the connection closes.
void pump(int timeoutMs)
{
    epoll_event evs[256];
    const int n = epoll_wait(epfd, evs, 256, timeoutMs);
    for (int i = 0; i < n; ++i) {
        Conn &c = conns[evs[i].data.u32];
        if (c.closed)
            continue;
        if (evs[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
            readConn(c);
        if (!c.closed && (evs[i].events & EPOLLOUT))
            flush(c);
    }
}

// Returns the user plus system CPU seconds of another process, or 0. Parsing starts after the last
// ')' because the command name may contain spaces or parentheses. The first field after it is
// field 3, so fields[11] and fields[12] are fields 14 and 15, utime and stime in clock ticks.
double procCpuSec(int pid)
{
    if (pid <= 0)
        return 0;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    std::getline(f, s);
    const size_t rp = s.rfind(')');
    if (rp == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    for (size_t p = rp + 2; p < s.size();) {
        size_t q = s.find(' ', p);
        if (q == std::string::npos)
            q = s.size();
        fields.push_back(s.substr(p, q - p));
        p = q + 1;
    }
    return fields.size() > 12
               ? (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK))
               : 0;
}

// CPU used by this harness, user plus system, in seconds.
double selfCpuSec()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6 +
           double(ru.ru_stime.tv_sec) + double(ru.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    int port = 8821, clients = 50, serverPid = 0, payload = 300;
    double rate = 1000, seconds = 5, drain = 3;
    std::string prefix = "b", password = "bench";
    // Options are read as key and value pairs. Unknown keys are ignored, and a last key with no
    // value is dropped. Seconds are capped at 60 and drain at 30.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--port")
            port = std::stoi(v);
        else if (k == "--clients")
            clients = std::stoi(v);
        else if (k == "--rate")
            rate = std::stod(v);
        else if (k == "--seconds")
            seconds = std::min(60.0, std::stod(v));
        else if (k == "--drain")
            drain = std::min(30.0, std::stod(v));
        else if (k == "--payload")
            payload = std::stoi(v);
        else if (k == "--server-pid")
            serverPid = std::stoi(v);
        else if (k == "--room")
            roomId = std::stoi(v);
        else if (k == "--prefix")
            prefix = v;
        else if (k == "--password")
            password = v;
    }
    // For example, rate 1000 times 5 seconds gives 5000 messages; more than 2,000,000 is refused.
    const auto maxMessages = uint64_t(rate * seconds);
    if (maxMessages > 2000000) {
        std::fprintf(stderr, "refusing: more than 2M messages\n");
        return 2;
    }
    epfd = epoll_create1(0);
    // clients receivers, plus the sender at index clients.
    conns.resize(size_t(clients) + 1);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr); // loopback only
    const uint64_t t0 = nowNs();
    for (int i = 0; i <= clients; ++i) {
        Conn &c = conns[size_t(i)];
        c.id = i;
        c.sender = i == clients;
        char name[16];
        // With prefix b and 50 clients, the receivers are b00001 to b00050 and the sender is
        // b00051. snprintf cuts names longer than 15 characters.
        std::snprintf(name, sizeof name, "%s%05d", prefix.c_str(), i + 1);
        c.user = name;
        c.fd = socket(AF_INET, SOCK_STREAM, 0);
        // The connect call blocks; the socket becomes non-blocking only afterwards.
        if (connect(c.fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
            perror("connect");
            return 2;
        }
        int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(c.fd, F_SETFL, O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = uint32_t(i);
        epoll_ctl(epfd, EPOLL_CTL_ADD, c.fd, &ev);
        c.wbuf += frame(10018, "{\"userid\":\"" + c.user + "\",\"userpwd\":\"" + password + "\"}");
        flush(c);
        // Every 20 connections, handles pending replies so the earlier connections move through
        // their handshakes while setup continues.
        if (i % 20 == 19)
            pump(0);
    }
    // Waits until every connection, the sender included, is Ready, or gives up 60 s after t0.
    for (;;) {
        int ready = 0;
        for (const Conn &c : conns)
            ready += c.stage == Stage::Ready ? 1 : 0;
        if (ready == clients + 1)
            break;
        if (nowNs() - t0 > 60'000'000'000ULL) {
            std::fprintf(stderr, "setup timeout: %d/%d ready\n", ready, clients + 1);
            return 2;
        }
        pump(10);
    }
    const double setupMs = double(nowNs() - t0) / 1e6;
    // About half a second of extra polling before the counters are reset.
    for (int i = 0; i < 50; ++i)
        pump(10); // settle: entry notices of later entrants
    // Only deliveries from the timed phase count. The reservation is capped at 50,000,000 entries.
    latUs.clear();
    latUs.reserve(std::min<size_t>(size_t(maxMessages) * size_t(clients), 50000000) + 16);
    totalReceived = 0;
    for (Conn &c : conns)
        c.received = 0;

    Conn &sender = conns[size_t(clients)];
    // Leaves 40 bytes for the "<seq> <ns> " head; for example, payload 300 gives 260 x's.
    const std::string pad(size_t(std::max(0, payload - 40)), 'x');
    uint64_t sent = 0;
    const double cpuServer0 = procCpuSec(serverPid), cpuSelf0 = selfCpuSec();
    const uint64_t start = nowNs(), stop = start + uint64_t(seconds * 1e9);
    char head[64];
    while (nowNs() < stop && !sender.closed) {
        const uint64_t t = nowNs();
        // The number of messages that should be out by now at a constant rate, capped at the
        // total. For example, 2.5 s at 1000/s gives 2500.
        const uint64_t due =
            std::min<uint64_t>(maxMessages, uint64_t(double(t - start) / 1e9 * rate));
        // New messages are queued only while less than 1 MiB is pending. Because due is counted
        // from start, the sender catches up on missed messages once the backlog drops.
        if (sender.wbuf.size() - sender.woff < (1U << 20)) {
            while (sent < due) {
                // The time stamp is taken when the message is queued, so latency includes any wait
                // in the sender's buffer.
                const int hn = std::snprintf(head, sizeof head, "%llu %llu ",
                                             static_cast<unsigned long long>(sent),
                                             static_cast<unsigned long long>(nowNs()));
                const std::string content = std::string(head, size_t(hn)) + pad;
                sender.wbuf += frame(10006, "{\"roomid\":" + std::to_string(roomId) +
                                                ",\"content\":\"" + content + "\"}");
                ++sent;
            }
            flush(sender);
        }
        pump(1);
    }
    const double sendSec = double(nowNs() - start) / 1e9;
    // Assumes every receiver gets every message that was sent.
    const uint64_t expected = sent * uint64_t(clients);
    const uint64_t drainEnd = nowNs() + uint64_t(drain * 1e9);
    while (totalReceived < expected && nowNs() < drainEnd) {
        if (!sender.wbuf.empty())
            flush(sender);
        pump(5);
    }
    // Includes the drain, so deliveries_per_s and both CPU shares are measured over sending plus
    // draining.
    const double wallSec = double(nowNs() - start) / 1e9;
    const double cpuServer = procCpuSec(serverPid) - cpuServer0;
    const double cpuSelf = selfCpuSec() - cpuSelf0;

    // A copy, so nth_element reorders the copy and not latUs.
    std::vector<uint32_t> v = latUs;
    const auto pct = [&](double p) -> double {
        if (v.empty())
            return -1;
        // For example, 1000 samples at p = 0.99 give k = 989, since 0.99 times 999 is 989.01. The
        // result is in milliseconds.
        const size_t k = std::min(v.size() - 1, size_t(p * double(v.size() - 1)));
        std::nth_element(v.begin(), v.begin() + long(k), v.end());
        return v[k] / 1000.0;
    };
    const double p50 = pct(0.50), p99 = pct(0.99);
    const double pmax = v.empty() ? -1 : *std::max_element(v.begin(), v.end()) / 1000.0;
    // Only receivers count (indices below clients); the value stays UINT64_MAX when there are
    // none.
    uint64_t minReceived = UINT64_MAX;
    for (int i = 0; i < clients; ++i)
        minReceived = std::min(minReceived, conns[size_t(i)].received);
    std::printf("proto=chat clients=%d target_rate=%.0f sent=%llu send_rate=%.0f "
                "delivered=%llu/%llu (%.3f%%) min_per_client=%llu deliveries_per_s=%.0f "
                "p50_ms=%.2f p99_ms=%.2f max_ms=%.2f disconnects=%llu setup_ms=%.0f "
                "server_cpu=%.0f%% harness_cpu=%.0f%%\n",
                clients, rate, static_cast<unsigned long long>(sent), double(sent) / sendSec,
                static_cast<unsigned long long>(totalReceived),
                static_cast<unsigned long long>(expected),
                expected ? 100.0 * double(totalReceived) / double(expected) : 0.0,
                static_cast<unsigned long long>(minReceived), double(totalReceived) / wallSec, p50,
                p99, pmax, static_cast<unsigned long long>(disconnects), setupMs,
                100 * cpuServer / wallSec, 100 * cpuSelf / wallSec);
    return 0;
}
