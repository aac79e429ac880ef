#pragma once

#include <QByteArray>
#include <QtEndian>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP port on 127.0.0.1 in front of which the program's PostgreSQL driver waits, for the
// answers a real server cannot be made to give on demand:
//   Silent:         takes the connection and never answers (a server that has hung);
//   WantsPassword:  asks every login for a password and refuses every password given.
class FakeServer
{
public:
    enum class Kind { Silent, WantsPassword };

    explicit FakeServer(Kind kind)
        : m_kind(kind)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0
            || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 64) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // A silent server is a listening socket nobody accepts from: the kernel completes the
        // connection and the driver waits for an answer that never comes.
        if (m_kind == Kind::WantsPassword)
            m_thread = std::thread([this] { serve(); });
    }
    ~FakeServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    int port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd ready { m_listener, POLLIN, 0 };
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            converse(client);
            ::close(client);
        }
    }

    bool receive(int client, char *into, qsizetype size)
    {
        while (size > 0) {
            pollfd ready { client, POLLIN, 0 };
            if (m_stop || ::poll(&ready, 1, 5000) <= 0)
                return false;
            const ssize_t got = ::recv(client, into, size_t(size), 0);
            if (got <= 0)
                return false;
            into += got;
            size -= got;
        }
        return true;
    }

    static void send(int client, const QByteArray &bytes)
    {
        (void)!::send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    static QByteArray message(char type, const QByteArray &body)
    {
        char length[4];
        qToBigEndian<qint32>(qint32(body.size() + 4), length);
        return QByteArray(1, type) + QByteArray(length, 4) + body;
    }

    void converse(int client)
    {
        // The start: requests for encryption (refused with 'N') until the startup packet.
        for (;;) {
            char head[4];
            if (!receive(client, head, 4))
                return;
            const qint32 length = qFromBigEndian<qint32>(head);
            if (length < 8 || length > 100000)
                return;
            QByteArray body(length - 4, Qt::Uninitialized);
            if (!receive(client, body.data(), body.size()))
                return;
            const qint32 code = qFromBigEndian<qint32>(body.constData());
            if (code == 80877103 || code == 80877104) {
                send(client, "N");
                continue;
            }
            break;
        }
        char cleartext[4];
        qToBigEndian<qint32>(3, cleartext);
        send(client, message('R', QByteArray(cleartext, 4)));
        char head[5];
        if (!receive(client, head, 5) || head[0] != 'p')
            return; // the driver had no password to give
        const qint32 length = qFromBigEndian<qint32>(head + 1);
        QByteArray password(std::max(0, length - 4), Qt::Uninitialized);
        if (length > 4 && !receive(client, password.data(), password.size()))
            return;
        const QByteArray fields = QByteArray("SFATAL") + '\0' + "VFATAL" + '\0' + "C28P01" + '\0'
            + "Mpassword authentication failed for user \"kundora\"" + '\0' + '\0';
        send(client, message('E', fields));
    }

    Kind m_kind;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
