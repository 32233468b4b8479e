/*
 * Drives the one-instance guard over a lock file and a local socket in a temporary folder, with
 * the first and later starts both played inside this process. The first check becomes the primary
 * and owns a server; a later one with the same configuration finds the lock held and is told that
 * it handed over. The server reads its connections when the event loop turns, so tests send, pump
 * until the expected connections are closed, and only then count the shows. The remaining cases
 * prepare the disk beforehand: a stale lock, a removed socket, or a file where the data folder
 * should be.
 */
#include "app/single_instance.h"

#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <fstream>

namespace quenza::app {
namespace {

using test::TempDir;

// The lock goes into a subfolder that does not exist yet and the socket directly into the
// temporary folder, so a test can block the lock's place without touching the socket's.
InstanceGuardConfig config_in(const TempDir& dir) {
    InstanceGuardConfig c;
    c.lock_file = dir / "data" / "instance.lock";
    c.socket_address = QString::fromStdString((dir / "sock").string());
    return c;
}

// Runs the event loop until `done` holds; the deadline only keeps a broken
// build from hanging.
template <class F>
bool pump_until(F done) {
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() leaves deferred deletions alone here, as no exec() is running.
        // all_closed() waits for socket objects to disappear, so one released with deleteLater()
        // would otherwise hold the loop until its deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// All connections that reached the server have been read and closed.
struct Served {
    InstanceServer& server;
    int accepted = 0;
    explicit Served(InstanceServer& s) : server(s) {
        // The slot captures `this`, so a Served must stay where it was built, and no connection
        // may arrive once it is gone. The tests declare it after the server's owner and finish
        // pumping before it ends.
        QObject::connect(&s.server(), &QLocalServer::newConnection, &s.server(), [this] { ++accepted; });
    }
    // `expected` is the total since construction, not the number of new connections: the second
    // message waits for 2. The count alone would be true on arrival, so the queue must also be
    // empty and the accepted sockets, children of the server, destroyed.
    bool all_closed(int expected) {
        return accepted >= expected && !server.server().hasPendingConnections() &&
               server.server().findChildren<QLocalSocket*>().isEmpty();
    }
};

// Two starts meet only if both compute the same name, so the exact results are pinned. The
// accented user also fixes which bytes are digested.
TEST(InstanceName, IsThePrefixAndSixteenHexDigitsOfTheUserNameDigest) {
    struct Row {
        const char* user;
        const char* name;
    } rows[] = {
        {"", "QUENZA-instance-e3b0c44298fc1c14"},
        {"alice", "QUENZA-instance-2bd806c97f0e00af"},
        {"Élodie", "QUENZA-instance-e822264df3c068bc"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(instance_server_name(r.user), r.name) << r.user;
    }
}

TEST(InstanceGuard, ASecondStartSeesTheFirstAndOnlyShowBringsItForward) {
    TempDir dir;
    const InstanceGuardConfig cfg = config_in(dir);
    InstanceCheck first = _quenza_instance_unique(cfg, false);
    ASSERT_EQ(first.outcome, InstanceCheck::Outcome::Primary);
    ASSERT_TRUE(first.server && first.server->listening());
    int shows = 0;
    _quenza_brancher_instance_unique(first.server.get(), [&] { ++shows; });
    Served served(*first.server);

    InstanceCheck second = _quenza_instance_unique(cfg, false);
    EXPECT_EQ(second.outcome, InstanceCheck::Outcome::HandedOver);
    EXPECT_FALSE(second.server);
    // HandedOver does not prove that the message was read: the server lives in this same thread
    // and gets its turn here.
    ASSERT_TRUE(pump_until([&] { return served.all_closed(1); }));
    EXPECT_EQ(shows, 1);

    // The second argument marks a background start. It still connects, which takes the accepted
    // total to 2, but must not call the show handler.
    InstanceCheck background = _quenza_instance_unique(cfg, true);
    EXPECT_EQ(background.outcome, InstanceCheck::Outcome::HandedOver);
    ASSERT_TRUE(pump_until([&] { return served.all_closed(2); }));
    EXPECT_EQ(shows, 1) << "a background start changes nothing";
}

TEST(InstanceGuard, OnlyDataStartingWithShowCounts) {
    TempDir dir;
    const InstanceGuardConfig cfg = config_in(dir);
    InstanceCheck first = _quenza_instance_unique(cfg, false);
    ASSERT_EQ(first.outcome, InstanceCheck::Outcome::Primary);
    int shows = 0;
    _quenza_brancher_instance_unique(first.server.get(), [&] { ++shows; });
    Served served(*first.server);

    struct Row {
        QByteArray data;
        int shows;
    } rows[] = {{"show", 1}, {"show and more", 1}, {"bg", 0}, {"sho", 0}, {"", 0}, {"SHOW", 0}};
    // Both totals run over the whole table on one server: shows go 1, 2, then stay at 2 for the
    // other four rows. Even the empty message must be accepted and closed, as `sent` counts it.
    int expected_shows = 0;
    int sent = 0;
    for (const Row& r : rows) {
        ASSERT_TRUE(send_instance_message(cfg.socket_address, r.data)) << r.data.toStdString();
        ++sent;
        ASSERT_TRUE(pump_until([&] { return served.all_closed(sent); })) << r.data.toStdString();
        expected_shows += r.shows;
        EXPECT_EQ(shows, expected_shows) << "after \"" << r.data.toStdString() << "\"";
    }
}

TEST(InstanceGuard, TheLockOfADeadInstanceIsRecovered) {
    TempDir dir;
    const InstanceGuardConfig cfg = config_in(dir);
    std::filesystem::create_directories(cfg.lock_file.parent_path());

    // A lock in the very format this Qt writes, owned by a process that has
    // ended, as a crash leaves it.
    const QString model = QString::fromStdString((dir / "model.lock").string());
    QByteArray content;
    {
        // The content is read while the lock is held, because QLockFile removes its file on
        // unlocking.
        QLockFile lock(model);
        ASSERT_TRUE(lock.tryLock(0));
        QFile f(model);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    }
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 dead_pid = ended.processId();
    // Waiting for the end also reaps the child, so its number no longer belongs to a process.
    ASSERT_TRUE(ended.waitForFinished());
    const qsizetype eol = content.indexOf('\n');
    ASSERT_GT(eol, 0);
    // The process number is the file's first line, and only that is replaced. The host name after
    // it still matches this machine, which QLockFile needs before it can call the lock stale from
    // the process number.
    content = QByteArray::number(dead_pid) + content.mid(eol);
    {
        std::ofstream out(cfg.lock_file, std::ios::binary);
        out.write(content.constData(), content.size());
    }
    // The crashed run's socket is still on disk too.
    { std::ofstream out(cfg.socket_address.toStdString()); }

    InstanceCheck check = _quenza_instance_unique(cfg, false);
    EXPECT_EQ(check.outcome, InstanceCheck::Outcome::Primary);
    ASSERT_TRUE(check.server);
    EXPECT_TRUE(check.server->listening());
}

TEST(InstanceGuard, TheLockIsReleasedWithTheRunningInstance) {
    TempDir dir;
    const InstanceGuardConfig cfg = config_in(dir);
    InstanceCheck first = _quenza_instance_unique(cfg, false);
    ASSERT_EQ(first.outcome, InstanceCheck::Outcome::Primary);
    // `first` itself stays in scope: the lock's life hangs on the server object, not on the check
    // result.
    first.server.reset();
    InstanceCheck next = _quenza_instance_unique(cfg, false);
    EXPECT_EQ(next.outcome, InstanceCheck::Outcome::Primary);
}

TEST(InstanceGuard, ALiveInstanceKeepsLaterStartsOutEvenWhenItsSocketIsGone) {
    TempDir dir;
    const InstanceGuardConfig cfg = config_in(dir);
    InstanceCheck first = _quenza_instance_unique(cfg, false);
    ASSERT_EQ(first.outcome, InstanceCheck::Outcome::Primary);
    // Someone removed the socket: the lock alone still decides.
    std::filesystem::remove(cfg.socket_address.toStdString());
    InstanceCheck second = _quenza_instance_unique(cfg, false);
    EXPECT_EQ(second.outcome, InstanceCheck::Outcome::HandedOver);
}

TEST(InstanceGuard, NoPlaceForTheLockRunsUnguarded) {
    TempDir dir;
    InstanceGuardConfig cfg = config_in(dir);
    // A plain file in the folder's place makes creating the lock's parent fail whatever the
    // account's rights, which a permission change would not do for root.
    dir.write("data", "a file where the data folder should be");
    InstanceCheck check = _quenza_instance_unique(cfg, false);
    EXPECT_EQ(check.outcome, InstanceCheck::Outcome::Unguarded);
    EXPECT_FALSE(check.server);
}

TEST(InstanceGuard, TheSocketIsForItsUserOnly) {
    TempDir dir;
    const InstanceGuardConfig cfg = config_in(dir);
    InstanceCheck first = _quenza_instance_unique(cfg, false);
    ASSERT_EQ(first.outcome, InstanceCheck::Outcome::Primary);
    const auto perms = std::filesystem::status(cfg.socket_address.toStdString()).permissions();
    using std::filesystem::perms;
    // Only the group and others bits are compared: 0700 masked with 0077 gives 0 and passes, 0755
    // gives 0055 and fails.
    EXPECT_EQ(perms & (perms::group_all | perms::others_all), perms::none);
}

TEST(InstanceGuardConfig, TheSocketGoesToTheUserRuntimeFolder) {
    TempDir dir;
    test::ScopedEnv data("LOCALAPPDATA", (dir / "local").string());
    test::ScopedEnv user("USERNAME", "alice");
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
        const InstanceGuardConfig cfg = InstanceGuardConfig::for_current_user();
        EXPECT_EQ(cfg.socket_address.toStdString(), (dir / "QUENZA-instance-2bd806c97f0e00af").string());
        EXPECT_EQ(cfg.lock_file, dir / "local" / "QUENZA" / "instance.lock");
    }
    {
        // An empty variable counts as no runtime folder: the socket then goes beside the lock, in
        // the data folder.
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
        const InstanceGuardConfig cfg = InstanceGuardConfig::for_current_user();
        EXPECT_EQ(cfg.socket_address.toStdString(), (dir / "local" / "QUENZA" / "QUENZA-instance-2bd806c97f0e00af").string());
    }
}

}  // namespace
}  // namespace quenza::app
