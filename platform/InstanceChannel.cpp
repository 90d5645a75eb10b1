// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/InstanceChannel.h"

#include "platform/InstanceRecord.h"
#include "platform/Namespace.h"
#include "platform/PeerUser.h"
#include "platform/Status.h"
#include "platform/WriteAll.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace plat {

namespace {

constexpr std::size_t kMaxPeers = 16;
// Records taken from one connection per wake-up, so a sender that never
// stops cannot hold the event loop; the notifier fires again for the rest.
constexpr int kMaxRecordsPerWakeUp = 64;
constexpr int kSendTimeoutSeconds = 2;
// How long the listening socket is left alone after an accept failed for want
// of descriptors or memory.
constexpr int kAcceptPauseMs = 100;

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// Fills `address` for `path`; false when the path does not fit.
bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The path of the window socket, or an empty string with `status` set.
std::string WindowPath(const std::string& title, std::uint32_t& status)
{
    if (!IsPlainName(title)) {
        status = ERROR_INVALID_PARAMETER;
        return {};
    }
    std::string folder;
    status = PrepareNamespaceFolder("windows", folder);
    return status == ERROR_SUCCESS ? folder + "/" + title : std::string();
}

// A connection to the socket at `path`; invalid when nobody listens there,
// with `status` saying why.
CUniqueFd ConnectTo(const std::string& path, std::uint32_t& status)
{
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        status = ERROR_FILENAME_EXCED_RANGE;
        return CUniqueFd();
    }
    CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        status = StatusFromErrno(errno);
        return fd;
    }
    const timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    status = ERROR_SUCCESS;
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        status = StatusFromErrno(errno);
        fd.Reset();
    }
    return fd;
}

bool SameUser(int fd)
{
    const std::optional<uid_t> user = PeerUser(fd);
    return user && *user == geteuid();
}

const char* Reason(std::uint32_t status)
{
    switch (status) {
    case ERROR_ACCESS_DENIED:
        return "the folder is open to others or not this user's; make it this user's own with mode 0700";
    case ERROR_FILENAME_EXCED_RANGE:
        return "the path is too long for a socket; set XDG_RUNTIME_DIR to a shorter folder";
    case ERROR_ALREADY_EXISTS:
        return "another window listens there under the same title";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many open files";
    case ERROR_FILE_NOT_FOUND:
        return "nothing listens there";
    default:
        return "the system refused";
    }
}

std::string WindowsFolder()
{
    return QuotedPath(NamespaceRoot() + "/windows");
}

} // namespace

struct CInstanceChannel::SPeer {
    explicit SPeer(CUniqueFd descriptor) : fd(std::move(descriptor)) {}
    ~SPeer()
    {
        // The notifier may be the sender of the signal being handled right now;
        // its parent, the channel, deletes it at the latest.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    SPeer(const SPeer&) = delete;
    SPeer& operator=(const SPeer&) = delete;

    CUniqueFd fd;
    QSocketNotifier* notifier = nullptr;
    InstanceRecordBytes buffer{};
    std::size_t filled = 0;
};

CInstanceChannel::CInstanceChannel()
{
    m_acceptPause.setSingleShot(true);
    connect(&m_acceptPause, &QTimer::timeout, this, [this] {
        if (m_listenNotifier)
            m_listenNotifier->setEnabled(true);
    });
}

CInstanceChannel::~CInstanceChannel()
{
    Close();
}

std::uint32_t CInstanceChannel::Listen(const std::string& title, MessageHandler onMessage,
                                       ActivationHandler onActivation)
{
    Close();
    std::uint32_t status = ERROR_SUCCESS;
    const std::string path = WindowPath(title, status);
    if (status != ERROR_SUCCESS)
        return status;
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return ERROR_FILENAME_EXCED_RANGE;

    if (ConnectTo(path, status).Valid())
        return ERROR_ALREADY_EXISTS;
    // Whatever is left at the path belongs to an instance that has died.
    unlink(path.c_str());

    CUniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.Valid())
        return StatusFromErrno(errno);
    const mode_t oldMask = umask(0177);
    const int bound = bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int bindError = errno;
    umask(oldMask);
    struct stat info {};
    if (bound != 0 || listen(listener.Get(), static_cast<int>(kMaxPeers)) != 0 || stat(path.c_str(), &info) != 0) {
        status = StatusFromErrno(bound != 0 ? bindError : errno);
        if (bound == 0)
            unlink(path.c_str());
        return status;
    }
    m_fd = std::move(listener);
    m_path = path;
    m_inode = info.st_ino;
    m_onMessage = std::move(onMessage);
    m_onActivation = std::move(onActivation);
    m_listenNotifier = std::make_unique<QSocketNotifier>(m_fd.Get(), QSocketNotifier::Read);
    connect(m_listenNotifier.get(), &QSocketNotifier::activated, this, &CInstanceChannel::OnNewConnection);
    return ERROR_SUCCESS;
}

std::string CInstanceChannel::DescribeListenFailure(std::uint32_t status)
{
    return "cannot listen for other instances in " + WindowsFolder() + " (error " + std::to_string(status) + ": "
        + Reason(status) + "); second starts and -exit cannot reach this panel";
}

std::string CInstanceChannel::DescribeReachFailure(std::uint32_t status)
{
    return "cannot reach the running panel in " + WindowsFolder() + " (error " + std::to_string(status) + ": "
        + Reason(status) + ")";
}

void CInstanceChannel::OnNewConnection()
{
    for (;;) {
        CUniqueFd fd(accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.Valid() && (errno == EINTR || errno == ECONNABORTED))
            continue;
        if (!fd.Valid()) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                PauseAccepting(errno);
            return;
        }
        if (!SameUser(fd.Get()))
            continue;
        // Senders that connected and went quiet must not shut out the next
        // instance: with every place taken, the one waiting longest gives way.
        if (m_peers.size() >= kMaxPeers)
            m_peers.pop_front();
        auto peer = std::make_unique<SPeer>(std::move(fd));
        peer->notifier = new QSocketNotifier(peer->fd.Get(), QSocketNotifier::Read, this);
        SPeer* raw = peer.get();
        connect(peer->notifier, &QSocketNotifier::activated, this, [this, raw] { OnPeerReadable(raw); });
        m_peers.push_back(std::move(peer));
    }
}

void CInstanceChannel::PauseAccepting(int error)
{
    // The connection left waiting keeps the socket readable, and the notifier
    // would fire again at once. Senders that connected and went quiet may be
    // what holds the descriptors. The connection accepted last carries the
    // request that matters (a second start's, or -exit): what has arrived is
    // handled first, and then an older idle one gives way, never that one.
    if (error == EMFILE || error == ENFILE) {
        ReadWaitingPeers();
        if (m_peers.size() > 1)
            m_peers.pop_front();
    }
    if (m_listenNotifier) {
        m_listenNotifier->setEnabled(false);
        m_acceptPause.start(kAcceptPauseMs);
    }
}

void CInstanceChannel::ReadWaitingPeers()
{
    std::vector<SPeer*> peers;
    for (const std::unique_ptr<SPeer>& peer : m_peers)
        peers.push_back(peer.get());
    for (SPeer* peer : peers) {
        // A handler may have ended the channel, and a read may drop a peer.
        const bool present = std::any_of(m_peers.begin(), m_peers.end(),
                                         [peer](const std::unique_ptr<SPeer>& p) { return p.get() == peer; });
        if (present)
            OnPeerReadable(peer);
    }
}

void CInstanceChannel::OnPeerReadable(SPeer* peer)
{
    for (int records = 0; records < kMaxRecordsPerWakeUp;) {
        const ssize_t got = recv(peer->fd.Get(), peer->buffer.data() + peer->filled, kInstanceRecordSize - peer->filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            DropPeer(peer);
            return;
        }
        peer->filled += static_cast<std::size_t>(got);
        if (peer->filled < kInstanceRecordSize)
            continue;
        peer->filled = 0;
        ++records;

        SInstanceRecord record;
        if (!DecodeInstanceRecord(peer->buffer, record)) {
            DropPeer(peer);
            return;
        }
        if (record.kind == kInstanceMessage && m_onMessage)
            m_onMessage(record.message, static_cast<std::uintptr_t>(record.wParam),
                        static_cast<std::intptr_t>(record.lParam));
        else if (record.kind == kInstanceActivation && m_onActivation)
            m_onActivation();
    }
}

void CInstanceChannel::DropPeer(SPeer* peer)
{
    m_peers.remove_if([peer](const std::unique_ptr<SPeer>& p) { return p.get() == peer; });
}

bool CInstanceChannel::Connect(const std::string& title)
{
    return Reach(title) == ERROR_SUCCESS;
}

std::uint32_t CInstanceChannel::Reach(const std::string& title)
{
    Close();
    std::uint32_t status = ERROR_SUCCESS;
    const std::string path = WindowPath(title, status);
    if (status != ERROR_SUCCESS)
        return status;
    m_fd = ConnectTo(path, status);
    return status;
}

bool CInstanceChannel::PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return Send(kInstanceMessage, message, wParam, lParam);
}

bool CInstanceChannel::RequestActivation()
{
    return Send(kInstanceActivation, 0, 0, 0);
}

bool CInstanceChannel::Send(std::uint32_t kind, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!m_fd.Valid() || !m_path.empty())
        return false;
    const InstanceRecordBytes record = EncodeInstanceRecord({kind, message, wParam, lParam});
    return WriteAll(m_fd.Get(), record.data(), record.size());
}

bool CInstanceChannel::Finish()
{
    if (!m_fd.Valid() || !m_path.empty())
        return false;
    // The listener closes a connection when it has read it to the end. A
    // stream socket closed with data unread makes the kernel reset it, so
    // a reset here means the records were dropped.
    shutdown(m_fd.Get(), SHUT_WR);
    pollfd ready{m_fd.Get(), POLLIN, 0};
    int polled;
    do {
        polled = poll(&ready, 1, kSendTimeoutSeconds * 1000);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0)
        return polled == 0;
    char byte;
    ssize_t got;
    do {
        got = recv(m_fd.Get(), &byte, 1, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    return !(got < 0 && errno == ECONNRESET);
}

void CInstanceChannel::Close()
{
    m_acceptPause.stop();
    m_peers.clear();
    m_listenNotifier.reset();
    if (!m_path.empty()) {
        struct stat info {};
        if (stat(m_path.c_str(), &info) == 0 && info.st_ino == m_inode)
            unlink(m_path.c_str());
        m_path.clear();
    }
    m_fd.Reset();
    m_onMessage = nullptr;
    m_onActivation = nullptr;
}

} // namespace plat
