// SPDX-License-Identifier: GPL-2.0-or-later
// Messages between instances of the program, found by window title: the first
// instance's main window listens on <ns>/windows/<title>; another instance
// connects to it and sends fixed-size records. A window title with no socket,
// or a socket nobody listens on, means there is no such window.
#pragma once

#include "platform/UniqueFd.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class QSocketNotifier;

namespace plat {

class CInstanceChannel : public QObject {
public:
    // Handlers run on the thread that owns the channel, from its socket
    // notifiers; they should queue their work rather than run nested event loops.
    using MessageHandler = std::function<void(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;
    using ActivationHandler = std::function<void()>;

    CInstanceChannel();
    ~CInstanceChannel() override;

    // Listening side. Publishes the window `title` and hands every well-formed
    // record from a process of the same user to the handlers. Returns 0,
    // ERROR_ALREADY_EXISTS when a live window already has the title,
    // ERROR_INVALID_PARAMETER for a title that cannot name a socket, or the
    // mapped system error. Any other input on a connection drops that connection.
    [[nodiscard]] std::uint32_t Listen(const std::string& title, MessageHandler onMessage,
                                       ActivationHandler onActivation);
    // One line on why Listen returned `status`, naming the windows folder
    // (cut to a few dozen characters), the reason and how to mend it.
    static std::string DescribeListenFailure(std::uint32_t status);

    // Sending side. Connects to the window `title`; false when there is none.
    // Blocks at most a few seconds on a window that does not accept.
    bool Connect(const std::string& title);
    // As Connect; returns 0, or why there is no connection: the windows
    // folder's status, ERROR_FILENAME_EXCED_RANGE, or the mapped connect
    // error (ERROR_FILE_NOT_FOUND when nobody listens).
    [[nodiscard]] std::uint32_t Reach(const std::string& title);
    // One line on why Reach returned `status`, naming the windows folder.
    static std::string DescribeReachFailure(std::uint32_t status);
    // Queues the message in the other instance. False when not connected or the
    // other side has gone.
    bool PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // Asks the other instance to restore its main window if minimised, show it
    // and raise its last active pop-up.
    bool RequestActivation();
    // Ends sending and waits, at most a few seconds, until the other
    // instance has closed the connection. False when it closed it with
    // records unread (it dropped them) or nothing was connected; true when
    // it read them all, or is still busy when the wait ends.
    bool Finish();

    // Ends either side; also done by the destructor.
    void Close();

private:
    struct SPeer;

    void OnNewConnection();
    void PauseAccepting(int error);
    void ReadWaitingPeers();
    void OnPeerReadable(SPeer* peer);
    void DropPeer(SPeer* peer);
    bool Send(std::uint32_t kind, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    CUniqueFd m_fd;
    std::string m_path;           // set while listening
    unsigned long long m_inode = 0; // of the socket we bound, so we unlink only our own
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    QTimer m_acceptPause; // running while the listen notifier is off after a failed accept
    std::list<std::unique_ptr<SPeer>> m_peers;
    MessageHandler m_onMessage;
    ActivationHandler m_onActivation;
};

} // namespace plat
