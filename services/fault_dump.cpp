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

void ecrire_hex(int fd, unsigned long v) {
    char buf[24];
    int i = sizeof(buf) - 1;
    buf[i] = '\0';
    do {
        buf[--i] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    } while (v != 0 && i > 0);
    ecrire(fd, buf + i);
}

// One frame: the base name of the module that holds its address and the
// offset in that module's file. Never the module's folder: the program may
// be installed under the user's home, whose path names them.
struct Cadre {
    unsigned long adresse = 0;
    unsigned long decalage = 0;
    char module[64] = {0};
    bool trouve = false;
};

bool lire_hex(const char*& p, const char* fin, unsigned long& v) {
    v = 0;
    const char* debut = p;
    for (; p < fin; ++p) {
        const char c = *p;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = (v << 4) | static_cast<unsigned long>(d);
    }
    return p > debut;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
void ligne_de_carte(const char* l, const char* fin, Cadre* cadres, int n) {
    const char* p = l;
    unsigned long debut = 0, bout = 0, decalage = 0;
    if (!lire_hex(p, fin, debut) || p >= fin || *p != '-') return;
    ++p;
    if (!lire_hex(p, fin, bout)) return;
    // perms, offset
    while (p < fin && *p == ' ') ++p;
    while (p < fin && *p != ' ') ++p;
    while (p < fin && *p == ' ') ++p;
    if (!lire_hex(p, fin, decalage)) return;
    // dev, inode, then the path (possibly none)
    for (int champ = 0; champ < 2; ++champ) {
        while (p < fin && *p == ' ') ++p;
        while (p < fin && *p != ' ') ++p;
    }
    while (p < fin && *p == ' ') ++p;
    const char* nom = p;
    for (const char* q = p; q < fin; ++q) {
        if (*q == '/') nom = q + 1;
    }
    for (int i = 0; i < n; ++i) {
        Cadre& c = cadres[i];
        if (c.trouve || c.adresse < debut || c.adresse >= bout) continue;
        c.trouve = true;
        c.decalage = c.adresse - debut + decalage;
        std::size_t k = 0;
        for (const char* q = nom; q < fin && k + 1 < sizeof(c.module); ++q) c.module[k++] = *q;
        c.module[k] = '\0';
    }
}

// Finds each frame's module in /proc/self/maps, read with plain system
// calls (no allocation, no lock): safe inside the fault handler.
void resoudre(Cadre* cadres, int n) {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char tampon[4096];
    char ligne[1024];
    std::size_t longueur = 0;
    bool trop_longue = false;
    for (;;) {
        const ssize_t lu = ::read(fd, tampon, sizeof tampon);
        if (lu < 0 && errno == EINTR) continue;
        if (lu <= 0) break;
        for (ssize_t i = 0; i < lu; ++i) {
            const char c = tampon[i];
            if (c == '\n') {
                // A line cut short lost the end of its path: its base name
                // would be wrong, so it names no frame.
                if (!trop_longue) ligne_de_carte(ligne, ligne + longueur, cadres, n);
                longueur = 0;
                trop_longue = false;
            } else if (longueur < sizeof ligne) {
                ligne[longueur++] = c;
            } else {
                trop_longue = true;
            }
        }
    }
    ::close(fd);
}

void ecrire_pile(int fd) {
    void* adresses[PROFONDEUR];
    const int n = ::backtrace(adresses, PROFONDEUR);
    Cadre cadres[PROFONDEUR];
    for (int i = 0; i < n; ++i) cadres[i].adresse = reinterpret_cast<unsigned long>(adresses[i]);
    resoudre(cadres, n);
    for (int i = 0; i < n; ++i) {
        ecrire(fd, "  #");
        ecrire_nombre(fd, i);
        ecrire(fd, " ");
        if (cadres[i].trouve && cadres[i].module[0] != '\0') {
            ecrire(fd, cadres[i].module);
            ecrire(fd, "+0x");
            ecrire_hex(fd, cadres[i].decalage);
        } else {
            ecrire(fd, "?+0x");
            ecrire_hex(fd, cadres[i].adresse);
        }
        ecrire(fd, "\n");
    }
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
