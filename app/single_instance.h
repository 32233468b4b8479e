#pragma once

// One running instance per user. A lock file in the data folder decides who
// runs; the local socket only carries the later start's message ("show" or
// "bg") to the running instance. The socket is created for the user alone,
// in the user's runtime folder where there is one, so another account can
// neither reach it nor take its name.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quenza::app {

// "QUENZA-instance-" and the first 16 lower-case hexadecimal digits of the
// SHA-256 of the UTF-8 user name.
std::string instance_server_name(const std::string& user_name);

// Where the guard of one user lives.
struct InstanceGuardConfig {
    std::filesystem::path lock_file;
    // Full socket path, or a bare name where the platform places it.
    QString socket_address;

    // The current user's: the lock in the data folder; the socket in
    // XDG_RUNTIME_DIR, else in the data folder, else (a path too long for a
    // socket) the bare name.
    static InstanceGuardConfig for_current_user();
};

inline constexpr const char* INSTANCE_LOCK_FILE_NAME = "instance.lock";

// The running instance's guard: holds the lock and serves the socket for
// as long as it lives.
class InstanceServer : public QObject {
public:
    InstanceServer(std::unique_ptr<QLockFile> lock, const QString& address);
    ~InstanceServer() override;

    // Called on the UI thread for each "show"; an exception it raises is
    // logged. An empty handler ignores the messages.
    void set_show_handler(std::function<void()> handler) { on_show_ = std::move(handler); }
    // False when the socket could not be opened: the instance still holds
    // the lock, later starts exit without reaching it.
    bool listening() const { return server_.isListening(); }
    QLocalServer& server() { return server_; }

private:
    void _nouvelle_connexion();

    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    std::function<void()> on_show_;
};

struct InstanceCheck {
    enum class Outcome {
        Primary,     // this process is the running instance; `server` is set
        HandedOver,  // another instance runs and was told; exit
        Unguarded,   // the check itself failed; run without the guard
    };
    Outcome outcome = Outcome::Unguarded;
    std::unique_ptr<InstanceServer> server;
};

// Makes sure the Qt application exists, then takes the lock or tells the
// running instance ("bg" with `arriere_plan`, else "show"). Never throws.
InstanceCheck _quenza_instance_unique(const InstanceGuardConfig& config, bool arriere_plan);

// Later starts reach the application: each "show" calls `show`. Nothing
// happens without a server.
void _quenza_brancher_instance_unique(InstanceServer* serveur, std::function<void()> show);

// Sends one message to a running instance; false when none answered.
bool send_instance_message(const QString& address, const QByteArray& message);

}  // namespace quenza::app
