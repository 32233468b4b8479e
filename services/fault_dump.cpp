#include "services/fault_dump.h"

#include "sorting/settings.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace quenza::services {

namespace {

constexpr int SIGNAUX[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int NB_SIGNAUX = sizeof(SIGNAUX) / sizeof(SIGNAUX[0]);
constexpr int PROFONDEUR = 64;
// Wait for one other thread's stack: 100 ticks of 2 ms.
constexpr int ATTENTE_TICKS = 100;

std::atomic<int> g_fd{-1};
// The thread that is writing the dump, 0 when none.
std::atomic<long> g_fil_en_faute{0};
// Set by a thread once its stack is written.
std::atomic<int> g_pile_ecrite{0};
int g_signal_pile = 0;

std::mutex g_armement;
bool g_arme = false;
struct sigaction g_anciens[NB_SIGNAUX];
struct sigaction g_ancien_pile;

long tid() { return static_cast<long>(::syscall(SYS_gettid)); }

void ecrire(int fd, const char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

void ecrire_nombre(int fd, long v) {
    char buf[24];
    int i = sizeof(buf) - 1;
    buf[i] = '\0';
    const bool negatif = v < 0;
    unsigned long u = negatif ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && i > 1);
    if (negatif) buf[--i] = '-';
    ecrire(fd, buf + i);
}

void ecrire_pile(int fd) {
    void* cadres[PROFONDEUR];
    const int n = ::backtrace(cadres, PROFONDEUR);
    ::backtrace_symbols_fd(cadres, n, fd);
}

const char* nom_signal(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
    }
    return "?";
}

void dormir_2ms() {
    struct timespec t {0, 2'000'000};
    ::nanosleep(&t, nullptr);
}

// Another thread's answer to the dump's request.
void sur_demande_de_pile(int) {
    const int saved = errno;
    const int fd = g_fd.load();
    if (fd >= 0) {
        ecrire(fd, "\nFil ");
        ecrire_nombre(fd, tid());
        ecrire(fd, " :\n");
        ecrire_pile(fd);
    }
    g_pile_ecrite.store(1);
    errno = saved;
}

struct linux_dirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

long lire_nombre(const char* s) {
    long v = 0;
    if (*s == '\0') return -1;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return -1;
        v = v * 10 + (*s - '0');
    }
    return v;
}

// Each other thread of the process, listed in /proc/self/task, writes its
// own stack when asked; one at a time, each with a bounded wait.
void piles_des_autres_fils(int fd, long moi) {
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const pid_t pid = ::getpid();
    alignas(8) char buf[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buf, sizeof(buf));
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            auto* e = reinterpret_cast<linux_dirent64*>(buf + pos);
            pos += e->d_reclen;
            const long autre = lire_nombre(e->d_name);
            if (autre <= 0 || autre == moi) continue;
            g_pile_ecrite.store(0);
            if (::syscall(SYS_tgkill, pid, autre, g_signal_pile) != 0) continue;
            int ticks = 0;
            while (g_pile_ecrite.load() == 0 && ticks < ATTENTE_TICKS) {
                dormir_2ms();
                ++ticks;
            }
            if (g_pile_ecrite.load() == 0) {
                ecrire(fd, "\nFil ");
                ecrire_nombre(fd, autre);
                ecrire(fd, " : pas de réponse\n");
            }
        }
    }
    ::close(dir);
}

int index_signal(int sig) {
    for (int i = 0; i < NB_SIGNAUX; ++i) {
        if (SIGNAUX[i] == sig) return i;
    }
    return -1;
}

void sur_faute(int sig, siginfo_t* info, void*) {
    const long moi = tid();
    long personne = 0;
    if (!g_fil_en_faute.compare_exchange_strong(personne, moi)) {
        if (personne != moi) {
            // Another thread is writing the dump and will end the process.
            for (int i = 0; i < 5000; ++i) dormir_2ms();
        }
        // A fault inside the dump itself: no second dump.
    } else {
        const int fd = g_fd.load();
        if (fd >= 0) {
            ecrire(fd, "QUENZA ");
            ecrire(fd, APP_VERSION.data());
            ecrire(fd, " : erreur fatale, signal ");
            ecrire(fd, nom_signal(sig));
            ecrire(fd, " (");
            ecrire_nombre(fd, sig);
            ecrire(fd, ")\n\nFil ");
            ecrire_nombre(fd, moi);
            ecrire(fd, " (en faute) :\n");
            ecrire_pile(fd);
            piles_des_autres_fils(fd, moi);
            ::fsync(fd);
        }
    }
    // The signal goes on as it would have gone without the dump.
    const int i = index_signal(sig);
    if (i >= 0) {
        ::sigaction(sig, &g_anciens[i], nullptr);
    } else {
        ::signal(sig, SIG_DFL);
    }
    // A fault the processor raised comes back when the instruction runs
    // again, and reaches the previous handler with its real address; a
    // signal that was sent (raise, abort, kill) is sent again.
    const bool du_processeur = info && info->si_code > 0 && sig != SIGABRT;
    if (!du_processeur) ::raise(sig);
}

}  // namespace

bool armer_vidage_plantage(int fd) {
    if (fd < 0) return false;
    std::lock_guard lock(g_armement);
    // The first call loads the unwinder (it may allocate); after this the
    // handler's calls do not.
    void* cadres[4];
    (void)::backtrace(cadres, 4);
    if (g_signal_pile == 0) g_signal_pile = SIGRTMIN + 4;
    g_fd.store(fd);
    if (g_arme) return true;

    // A stack overflow leaves no stack for the handler: the arming thread
    // (the main one) gets a stack of its own for it, unless a tool already
    // gave it one.
    stack_t actuelle {};
    if (::sigaltstack(nullptr, &actuelle) == 0 && (actuelle.ss_flags & SS_DISABLE)) {
        static char pile_secours[64 * 1024];
        stack_t secours {};
        secours.ss_sp = pile_secours;
        secours.ss_size = sizeof pile_secours;
        ::sigaltstack(&secours, nullptr);
    }

    struct sigaction pile {};
    pile.sa_handler = &sur_demande_de_pile;
    sigemptyset(&pile.sa_mask);
    pile.sa_flags = SA_RESTART;
    if (::sigaction(g_signal_pile, &pile, &g_ancien_pile) != 0) {
        g_fd.store(-1);
        return false;
    }
    struct sigaction faute {};
    faute.sa_sigaction = &sur_faute;
    sigemptyset(&faute.sa_mask);
    // The dump runs on the thread's alternate stack when it has one (the
    // main thread's, set above), else on the faulting thread's own.
    faute.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int i = 0; i < NB_SIGNAUX; ++i) {
        if (::sigaction(SIGNAUX[i], &faute, &g_anciens[i]) != 0) {
            for (int j = 0; j < i; ++j) ::sigaction(SIGNAUX[j], &g_anciens[j], nullptr);
            ::sigaction(g_signal_pile, &g_ancien_pile, nullptr);
            g_fd.store(-1);
            return false;
        }
    }
    g_arme = true;
    return true;
}

void desarmer_vidage_plantage() {
    std::lock_guard lock(g_armement);
    if (g_arme) {
        for (int i = 0; i < NB_SIGNAUX; ++i) ::sigaction(SIGNAUX[i], &g_anciens[i], nullptr);
        ::sigaction(g_signal_pile, &g_ancien_pile, nullptr);
        g_arme = false;
    }
    g_fd.store(-1);
}

}  // namespace quenza::services
