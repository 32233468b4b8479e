#include "app/single_instance.h"

#include "platform/error_log.h"
#include "platform/os.h"
#include "sorting/settings.h"
#include "toolkit/callbacks.h"
#include "toolkit/qapp.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <cstdlib>
#include <iostream>
#include <system_error>

namespace quenza::app {

namespace fs = std::filesystem;

namespace {

constexpr int CONNECT_WAIT_MS = 400;
constexpr int WRITE_WAIT_MS = 400;
// The running instance may hold the lock a moment before its socket
// listens; a few short tries cover that without passing about a second.
constexpr int CONNECT_ATTEMPTS = 3;
constexpr int RETRY_PAUSE_MS = 100;
// Unix socket paths are limited to about 108 bytes.
constexpr std::size_t MAX_SOCKET_PATH = 100;

}  // namespace

std::string instance_server_name(const std::string& user_name) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(user_name), QCryptographicHash::Sha256).toHex();
    return "QUENZA-instance-" + digest.left(16).toStdString();
}

InstanceGuardConfig InstanceGuardConfig::for_current_user() {
    InstanceGuardConfig config;
    config.lock_file = APP_DATA_DIR() / INSTANCE_LOCK_FILE_NAME;
    const std::string name = instance_server_name(platform::user_name());
#ifdef _WIN32
    config.socket_address = QString::fromStdString(name);
#else
    std::error_code ec;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path folder;
    if (runtime && *runtime && fs::path(runtime).is_absolute() && fs::is_directory(runtime, ec)) {
        folder = runtime;
    } else {
        folder = APP_DATA_DIR();
    }
    const fs::path full = folder / name;
    config.socket_address = full.string().size() <= MAX_SOCKET_PATH ? QString::fromStdString(full.string())
                                                                     : QString::fromStdString(name);
#endif
    return config;
}

InstanceServer::InstanceServer(std::unique_ptr<QLockFile> lock, const QString& address) : lock_(std::move(lock)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(address)) {
        // The lock is ours, so a socket left under this name belongs to a
        // run that ended without cleaning up: removing it harms no one.
        QLocalServer::removeServer(address);
        if (!server_.listen(address)) {
            log_error("Instance unique : écoute impossible sur " + address.toStdString() + " : " +
                      server_.errorString().toStdString());
        }
    }
    QObject::connect(&server_, &QLocalServer::newConnection, this, [this] { _nouvelle_connexion(); });
}

InstanceServer::~InstanceServer() {
    server_.close();
    if (lock_) {
        lock_->unlock();
    }
}

void InstanceServer::_nouvelle_connexion() {
    while (server_.hasPendingConnections()) {
        QLocalSocket* connexion = server_.nextPendingConnection();
        if (!connexion) {
            break;
        }
        QObject::connect(connexion, &QLocalSocket::disconnected, connexion, &QObject::deleteLater);
        QPointer<QLocalSocket> garde(connexion);
        QObject::connect(connexion, &QLocalSocket::readyRead, this, [this, garde] {
            if (!garde) {
                return;
            }
            // The first batch of data decides; the connection is then closed.
            QObject::disconnect(garde, &QLocalSocket::readyRead, this, nullptr);
            QByteArray data;
            try {
                data = garde->readAll();
            } catch (...) {
                data.clear();
            }
            if (data.startsWith("show") && on_show_) {
                toolkit::call_logged(on_show_);
            }
            garde->disconnectFromServer();
        });
    }
}

bool send_instance_message(const QString& address, const QByteArray& message) {
    for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(address);
        if (socket.waitForConnected(CONNECT_WAIT_MS)) {
            socket.write(message);
            socket.flush();
            socket.waitForBytesWritten(WRITE_WAIT_MS);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(RETRY_PAUSE_MS);
    }
    return false;
}

InstanceCheck _quenza_instance_unique(const InstanceGuardConfig& config, bool arriere_plan) {
    InstanceCheck check;
    try {
        if (!toolkit::_ensure_qapp()) {
            return check;
        }
        std::error_code ec;
        fs::create_directories(config.lock_file.parent_path(), ec);
        auto lock = std::make_unique<QLockFile>(QString::fromStdString(config.lock_file.string()));
        // Held for the whole run: only a dead owner makes it stale, never its age.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            check.outcome = InstanceCheck::Outcome::Primary;
            check.server = std::make_unique<InstanceServer>(std::move(lock), config.socket_address);
            return check;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            // No lock can be made here (the data folder refuses it).
            return check;
        }
        // A live instance holds the lock: this process never runs beside it,
        // whether or not the message arrives.
        const QByteArray message = arriere_plan ? QByteArrayLiteral("bg") : QByteArrayLiteral("show");
        if (!send_instance_message(config.socket_address, message)) {
            const std::string note = "Instance unique : l'instance en cours ne répond pas ; ce démarrage s'arrête.";
            log_error(note);
            std::cerr << "QUENZA: " << note << std::endl;
        }
        check.outcome = InstanceCheck::Outcome::HandedOver;
        return check;
    } catch (...) {
        check = InstanceCheck{};
        return check;
    }
}

void _quenza_brancher_instance_unique(InstanceServer* serveur, std::function<void()> show) {
    if (!serveur) {
        return;
    }
    serveur->set_show_handler(std::move(show));
}

}  // namespace quenza::app
