#include "team/team_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace quenza::team;
using namespace std::chrono_literals;

namespace {

// A file operation on a shared folder that no longer answers, until the
// test lets it go.
class Bloque {
public:
    void entrer() {
        std::unique_lock lock(m_);
        dedans_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return libre_; });
    }
    void attendre_dedans() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return dedans_; });
    }
    void liberer() {
        {
            std::lock_guard lock(m_);
            libre_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool dedans_ = false;
    bool libre_ = false;
};

}  // namespace

// At quit the job under way is waited for only until the limit; the jobs
// behind it never run, and the worker still ends cleanly once the folder
// answers again.
TEST(TravailleurEquipe, AQuitWaitsForAStuckJobOnlyUntilItsLimit) {
    Bloque bloque;
    std::atomic<int> suivants{0};
    {
        TravailleurEquipe t([](std::function<void()> f) { f(); });
        t.lancer<bool>(
            [&] {
                bloque.entrer();
                return true;
            },
            {});
        t.lancer<bool>(
            [&] {
                ++suivants;
                return true;
            },
            {});
        bloque.attendre_dedans();
        const auto avant = std::chrono::steady_clock::now();
        EXPECT_FALSE(t.arreter_avant(avant + 50ms));
        EXPECT_GE(std::chrono::steady_clock::now() - avant, 50ms);
        std::thread ouvre([&] { bloque.liberer(); });
        EXPECT_TRUE(t.arreter_avant(std::chrono::steady_clock::now() + 30s));
        ouvre.join();
    }
    EXPECT_EQ(suivants.load(), 0);
}

TEST(TravailleurEquipe, AnIdleWorkerStopsAtOnceAndTakesNoMoreWork) {
    std::atomic<int> faits{0};
    TravailleurEquipe t([](std::function<void()> f) { f(); });
    t.lancer<bool>(
        [&] {
            ++faits;
            return true;
        },
        {});
    t.vider();
    EXPECT_TRUE(t.arreter_avant(std::chrono::steady_clock::time_point{}));
    t.lancer<bool>(
        [&] {
            ++faits;
            return true;
        },
        {});
    t.vider();
    EXPECT_EQ(faits.load(), 1);
}
