/*
 * Plays a PostgreSQL server that turns logins down, on a thread of its own that runs from
 * construction to destruction. The thread polls the port, takes one client at a time and leads it
 * from the start-up packet through the password request to the refusal. A test connects with
 * setting() and reads passwords() afterwards. Both threads share the atomic stop flag and the
 * password list, which a mutex guards.
 */
#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

// A server on a port of 127.0.0.1 that speaks just enough of PostgreSQL's protocol to ask
// every login for a password, and refuses whatever password comes as wrong. It notes the
// passwords it was sent.
class PasswordAskingServer
{
public:
    PasswordAskingServer()
        : m_listening(4)
    {
        // Started in the body, not in the initialiser list: m_lock and m_passwords are declared
        // after m_thread and must exist before serve() runs.
        m_thread = std::thread([this] { serve(); });
    }
    ~PasswordAskingServer()
    {
        // An idle serve() sees the flag within about 50 ms, when its poll runs out. The join has
        // to finish before the members the thread uses are destroyed.
        m_stop = true;
        m_thread.join();
    }
    PasswordAskingServer(const PasswordAskingServer &) = delete;
    PasswordAskingServer &operator=(const PasswordAskingServer &) = delete;

    ConnectionSetting setting() const
    {
        ConnectionSetting setting;
        setting.host = QStringLiteral("127.0.0.1");
        setting.port = m_listening.port();
        setting.user = QStringLiteral("clerk");
        return setting;
    }
    QStringList passwords() const
    {
        const std::lock_guard guard(m_lock);
        return m_passwords;
    }

private:
    static bool readAll(int socket, char *data, size_t size)
    {
        // recv may deliver only part of what was asked for. A closed connection (0) and an error
        // (-1) both count as failure.
        while (size > 0) {
            const ssize_t got = ::recv(socket, data, size, 0);
            if (got <= 0)
                return false;
            data += got;
            size -= size_t(got);
        }
        return true;
    }
    static void send(int socket, const QByteArray &bytes)
    {
        (void)::send(socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    static QByteArray message(char type, const QByteArray &body)
    {
        QByteArray bytes(1, type);
        // The length counts its own four bytes but not the type: a body of 4 bytes gives 8, and 9
        // bytes go out.
        const quint32 length = htonl(quint32(body.size() + 4));
        bytes.append(reinterpret_cast<const char *>(&length), 4);
        return bytes + body;
    }

    void serve()
    {
        while (!m_stop) {
            pollfd waiting { m_listening.socket(), POLLIN, 0 };
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listening.socket(), nullptr, nullptr);
            if (client < 0)
                continue;
            talk(client);
            ::close(client);
        }
    }

    void talk(int client)
    {
        // Requests for encryption are declined, then comes the start-up packet.
        for (;;) {
            quint32 length = 0;
            if (!readAll(client, reinterpret_cast<char *>(&length), 4))
                return;
            length = ntohl(length);
            // At least 8, so that the rest holds the four bytes read as the code below.
            if (length < 8 || length > 10000)
                return;
            QByteArray rest(int(length - 4), Qt::Uninitialized);
            if (!readAll(client, rest.data(), size_t(rest.size())))
                return;
            const quint32 code = ntohl(*reinterpret_cast<const quint32 *>(rest.constData()));
            if (code == 80877103 || code == 80877104) {
                send(client, QByteArray(1, 'N'));
                continue;
            }
            break;
        }
        const quint32 cleartext = htonl(3);
        send(client, message('R', QByteArray(reinterpret_cast<const char *>(&cleartext), 4)));
        char type = 0;
        quint32 length = 0;
        if (!readAll(client, &type, 1) || !readAll(client, reinterpret_cast<char *>(&length), 4))
            return; // no password: the client gave up
        length = ntohl(length);
        if (type != 'p' || length < 5 || length > 10000)
            return;
        // The text ends in a zero byte that is cut off before storing: length 8 means 4 bytes read
        // and 3 kept.
        QByteArray password(int(length - 4), Qt::Uninitialized);
        if (!readAll(client, password.data(), size_t(password.size())))
            return;
        {
            const std::lock_guard guard(m_lock);
            m_passwords.append(QString::fromUtf8(password.chopped(1)));
        }
        // Sent after the password is noted, so a client that has seen the refusal finds it in
        // passwords().
        send(client,
            message('E',
                QByteArrayLiteral("SFATAL\0VFATAL\0C28P01\0Mpassword authentication failed for "
                                  "user \"clerk\"\0\0")));
    }

    TestSupport::LoopbackPort m_listening;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    mutable std::mutex m_lock;
    QStringList m_passwords;
};
