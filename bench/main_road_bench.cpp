// The main road measured end to end on a generated tree: the machine's own
// baselines (cp -r, a rename loop, openssl dgst -sha256, one fdatasync per
// journal line) and the program's hashing, dating, simulation, sort and undo
// on the same tree in the same run, one line each:
//
//   what  files  MB  wall s  files/s  MB/s  peak RSS
//
// Each measured step runs in a child process of its own so that its peak
// resident memory is its own. After a sort every byte of the source must be
// found again (moved or copied); after the undo the source tree must be
// back exactly.
//
//   main_road_bench --scenario copy|move|share [--files N] [--mib M] [--seed S]
//                   [--dup SHARE] [--src-root DIR] [--dst-root DIR] [--keep]
//
// copy: the tree in --src-root (default /dev/shm), sorted by copy into
// --dst-root (default the temporary folder), another volume. move: tree and
// destination both under --dst-root, one volume. share: the tree under
// --dst-root (2,000 files, 41 MiB unless told), copied and moved by the
// sorts onto an sshfs mount over loopback of a folder beside it, against
// cp -r to the same share and rm -r of a local copy of the tree.

#include "bench/tree_check.h"
#include "bench/tree_generator.h"
#include "bench/road_runs.h"
#include "bench/window_watch.h"
#include "support/sftp_share.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <tuple>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace quenza::bench;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string scenario = "copy";
    std::size_t files = 10'000;
    std::uint64_t mib = 1024;
    std::uint64_t seed = 20'260'101;
    double dup = 0.10;
    fs::path src_root = "/dev/shm";
    fs::path dst_root = fs::temp_directory_path();
    bool keep = false;
    std::string only;  // comma-separated step names; empty: all
    std::string note;  // said with the targets (a tree smaller than the standard one)
    std::string program;  // the program the start-up scenario starts; empty: build/bench/quenza
    int runs = 5;         // start-up runs per case, their median is the figure
};

struct Spawned {
    bool ok = false;
    double secs = 0;
    long peak_kib = 0;
    double cpu = 0;   // user + system seconds of the process
    double user = 0;  // its user seconds alone: the processor time beyond system calls
    std::string out;
};

// Runs a program without a shell; its standard output is kept when asked.
Spawned spawn(const std::vector<std::string>& argv, bool capture) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipefd[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        if (::pipe2(pipefd, O_CLOEXEC) != 0) return {};
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    Spawned r;
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (capture) ::close(pipefd[1]);
    if (rc != 0) {
        if (capture) ::close(pipefd[0]);
        return r;
    }
    if (capture) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) r.out.append(buf, static_cast<std::size_t>(n));
        }
        ::close(pipefd[0]);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    r.secs = std::chrono::duration<double>(Clock::now() - t0).count();
    r.peak_kib = ru.ru_maxrss;
    r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.user = static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// One measurement line; `peak_kib` < 0 when not known (an outside tool).
// `cpu` is the processor time of the whole process (a child also reads its
// list): steadier than the wall time on a busy machine or a drifting disk.
void print_line(const std::string& what, std::size_t files, std::uint64_t bytes, double secs, long peak_kib,
                long start_kib = 0, double cpu = -1, double user = -1) {
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%-34s %8zu files %9.1f MB %8.3f s %9.0f files/s %8.1f MB/s", what.c_str(), files, mb, secs,
                secs > 0 ? static_cast<double>(files) / secs : 0.0, secs > 0 ? mb / secs : 0.0);
    if (peak_kib >= 0) {
        std::printf(" %8.1f MiB peak (+%.1f MiB, %.0f B/file)", static_cast<double>(peak_kib) / 1024.0,
                    static_cast<double>(peak_kib - start_kib) / 1024.0,
                    files ? static_cast<double>(peak_kib - start_kib) * 1024.0 / static_cast<double>(files) : 0.0);
    }
    if (cpu >= 0) {
        std::printf(" cpu %.2f s", cpu);
    }
    if (user >= 0) {
        std::printf(" (user %.2f s)", user);
    }
    std::printf("\n");
    std::fflush(stdout);
}

bool wanted(const Options& o, const std::string& step) {
    if (o.only.empty()) return true;
    return ("," + o.only + ",").find("," + step + ",") != std::string::npos;
}

// One step in a child of its own (this same program in --child mode).
// The child prints "RESULT files bytes secs" and any note lines.
struct ChildResult {
    bool ok = false;
    bool skipped = false;
    double cpu = 0;
    double user = 0;
    ChildLine line;
    std::string notes;
};

ChildResult run_child(const std::string& step, const fs::path& src, const fs::path& dst, const fs::path& data,
                      const fs::path& list) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    Spawned s = spawn({self, "--child", step, src.string(), dst.string(), data.string(), list.string()}, true);
    ChildResult r;
    r.cpu = s.cpu;
    r.user = s.user;
    std::size_t pos = 0;
    while (pos < s.out.size()) {
        std::size_t end = s.out.find('\n', pos);
        if (end == std::string::npos) end = s.out.size();
        const std::string line = s.out.substr(pos, end - pos);
        pos = end + 1;
        ChildLine cl;
        if (line.rfind("SKIPPED ", 0) == 0) {
            r.skipped = true;
            r.notes += "    " + line.substr(8) + "\n";
        } else if (parse_child_line(line, cl)) {
            r.line = cl;
            r.ok = s.ok;
        } else if (!line.empty()) {
            r.notes += "    " + line + "\n";
        }
    }
    if (!s.ok) r.ok = false;
    return r;
}

bool report_child(const std::string& what, const ChildResult& r) {
    if (r.skipped) {
        std::printf("%-34s skipped\n%s", what.c_str(), r.notes.c_str());
        std::fflush(stdout);
        return true;
    }
    if (!r.ok) {
        std::printf("%-34s FAILED\n%s", what.c_str(), r.notes.c_str());
        std::fflush(stdout);
        return false;
    }
    print_line(what, r.line.files, r.line.bytes, r.line.secs, r.line.peak_kib, r.line.start_kib, r.cpu, r.user);
    if (!r.notes.empty()) std::printf("%s", r.notes.c_str());
    return true;
}

// openssl dgst -sha256 over `files`, a few hundred names per call.
Spawned openssl_over(const std::vector<fs::path>& files) {
    Spawned total;
    total.ok = true;
    for (std::size_t i = 0; i < files.size(); i += 400) {
        std::vector<std::string> argv = {"openssl", "dgst", "-sha256"};
        for (std::size_t j = i; j < std::min(files.size(), i + 400); ++j) argv.push_back(files[j].string());
        Spawned s = spawn(argv, false);
        total.ok = total.ok && s.ok;
        total.secs += s.secs;
        total.cpu += s.cpu;
        total.peak_kib = std::max(total.peak_kib, s.peak_kib);
    }
    return total;
}

bool check(bool ok, const std::string& what, const std::vector<std::string>& detail = {}) {
    std::printf("  check: %-40s %s\n", what.c_str(), ok ? "ok" : "FAILED");
    for (const auto& d : detail) std::printf("    %s\n", d.c_str());
    std::fflush(stdout);
    return ok;
}

// The copy undo may take this much longer than rm -r of as many copies on
// the same disk: it hashes each copy before its removal.
constexpr double UNDO_WALL_LIMIT = 1.25;

// One target of the issue against its floor: the ratio (or value), its
// limit, and PASS or MISS. An aim is printed the same way, marked so.
bool target_line(const char* kind, const std::string& what, double value, double limit, const std::string& detail) {
    const bool pass = value <= limit;
    std::printf("%-6s %-52s %8.2f  (limit %.2f)  %s  %s\n", kind, what.c_str(), value, limit, pass ? "PASS" : "MISS",
                detail.c_str());
    std::fflush(stdout);
    return pass;
}

// A figure the summary of several runs reads back: scenario, files, name, value.
void metric(const std::string& scenario, std::size_t files, std::uint64_t mib, const char* name, double value) {
    std::printf("metric %s %zu %llu %s %.6f\n", scenario.c_str(), files, static_cast<unsigned long long>(mib), name,
                value);
}

std::string fmt(const char* format, double a, double b = 0, double c = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

std::uint64_t sum_sizes(const std::map<fs::path, FileFacts>& snap) {
    std::uint64_t b = 0;
    for (const auto& [_, f] : snap) b += f.size;
    return b;
}

int parent_main(const Options& o) {
    const std::string tag = "quenza-road-" + std::to_string(::getpid());
    const bool copy = o.scenario == "copy";
    const fs::path src_work = (copy ? o.src_root : o.dst_root) / tag;
    const fs::path dst_work = o.dst_root / tag;
    const fs::path source = src_work / "source";
    const fs::path dest = dst_work / "destination";
    const fs::path data = dst_work / "data";
    const fs::path list = dst_work / "files.txt";
    fs::create_directories(dst_work);
    fs::create_directories(src_work);
    fs::create_directories(data);

    std::printf("scenario %s: %zu files, %llu MiB, seed %llu, %.0f %% duplicates\n  source %s\n  destination %s\n",
                o.scenario.c_str(), o.files, static_cast<unsigned long long>(o.mib),
                static_cast<unsigned long long>(o.seed), o.dup * 100, source.c_str(), dest.c_str());
    TreeShape shape;
    shape.seed = o.seed;
    shape.files = o.files;
    shape.total_bytes = o.mib << 20;
    shape.duplicate_share = o.dup;
    const auto t0 = Clock::now();
    const GeneratedTree tree = generate_tree(source, shape);
    std::printf("  generated %zu files (%zu duplicates) in %zu folders, %.1f MB, in %.1f s\n", tree.files.size(),
                tree.duplicates, tree.folders, static_cast<double>(tree.bytes) / 1e6,
                std::chrono::duration<double>(Clock::now() - t0).count());
    {
        std::FILE* f = std::fopen(list.c_str(), "w");
        for (const auto& g : tree.files) std::fprintf(f, "%s\n", (source / g.relative).c_str());
        std::fclose(f);
    }
    const auto before = snapshot_tree(source);
    const std::size_t n = before.size();
    const std::uint64_t bytes = sum_sizes(before);
    std::vector<fs::path> all;
    std::map<std::uint64_t, int> size_count;
    for (const auto& [p, f] : before) {
        all.push_back(source / p);
        ++size_count[f.size];
    }
    std::vector<fs::path> shared_size;
    std::uint64_t shared_bytes = 0;
    for (const auto& [p, f] : before) {
        if (size_count[f.size] > 1) {
            shared_size.push_back(source / p);
            shared_bytes += f.size;
        }
    }
    bool all_ok = true;
    std::printf("\n");

    // Hashing: the machine's openssl, then the program's hash.
    if (wanted(o, "hash")) {
        Spawned s = openssl_over(all);
        print_line("baseline openssl sha256 (all)", n, bytes, s.secs, -1, 0, s.cpu);
        const double openssl_mbs = static_cast<double>(bytes) / 1e6 / s.secs;
        ChildResult h = run_child("hash", source, dest, data, list);
        all_ok &= report_child("quenza sha256 (all)", h);
        if (h.ok) {
            const double ratio = (static_cast<double>(h.line.bytes) / 1e6 / h.line.secs) / openssl_mbs;
            std::printf("  ratio to openssl: %.2f (target >= 0.90)\n", ratio);
        }
        Spawned d = openssl_over(shared_size);
        print_line("baseline openssl sha256 (dup rule)", shared_size.size(), shared_bytes, d.secs, -1, 0, d.cpu);
    }
    if (wanted(o, "dates")) {
        all_ok &= report_child("quenza date read (1 thread)", run_child("dates", source, dest, data, list));
    }
    double cp_sync_secs = -1;
    double rm_secs = -1;
    double rename_secs = -1;
    double checked_rename_secs = -1;
    double fsync_secs = 0;
    int fsync_runs = 0;
    if (copy && wanted(o, "cp")) {
        const fs::path target = dst_work / "cp-copy";
        Spawned s = spawn({"cp", "-r", source.string(), target.string()}, false);
        print_line("baseline cp -r", n, bytes, s.secs, -1, 0, s.cpu);
        // A sort forces every file to disk; cp leaves that to the kernel.
        Spawned sy = spawn({"sync", "-f", target.string()}, false);
        print_line("baseline cp -r + sync", n, bytes, s.secs + sy.secs, -1, 0, s.cpu + sy.cpu);
        cp_sync_secs = s.secs + sy.secs;
        // The copy stays until the end: freeing that many inodes just
        // before the sort would slow the file system's next allocations
        // (ext4 without a journal skips recently freed inodes).
    }
    if (!copy && wanted(o, "rename")) {
        const ChildResult rl = run_child("rename", source, dest, data, list);
        all_ok &= report_child("baseline rename loop", rl);
        all_ok &= check(snapshot_tree(source) == before, "rename loop gave the tree back");
        const ChildResult cr = run_child("checked-rename", source, dest, data, list);
        all_ok &= report_child("baseline checked rename loop", cr);
        all_ok &= check(snapshot_tree(source) == before, "checked rename loop gave the tree back");
        if (cr.ok) {
            checked_rename_secs = cr.line.secs;
        }
        const ChildResult fl = run_child("fsync", source, dest, data, list);
        all_ok &= report_child("baseline fdatasync per line", fl);
        if (rl.ok && fl.ok) {
            rename_secs = rl.line.secs;
            fsync_secs += fl.line.secs;
            ++fsync_runs;
        }
    }
    std::printf("\n");
    const auto [steps, names] = road_steps(copy);
    std::map<std::string, ChildResult> done;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!wanted(o, steps[i])) continue;
        // The simulation's processor time moves by a fifth from one run to
        // the next with the machine's load: its growth is judged on the least
        // of three runs, the two more each from a copy of the data folder as
        // it stands before the first.
        const fs::path data_repeat = dst_work / "data-repeat";
        const fs::path data_before = dst_work / "data-before";
        if (steps[i] == "simulate") {
            fs::remove_all(data_before);
            fs::copy(data, data_before, fs::copy_options::recursive);
        }
        ChildResult r = run_child(steps[i], source, dest, data, list);
        all_ok &= report_child(names[i], r);
        if (r.skipped) continue;
        if (!r.ok) break;
        if (steps[i] == "simulate") {
            std::string runs = fmt("%.2f", r.cpu);
            for (int k = 0; k < 2; ++k) {
                fs::remove_all(data_repeat);
                fs::copy(data_before, data_repeat, fs::copy_options::recursive);
                const ChildResult again = run_child(steps[i], source, dest, data_repeat, list);
                all_ok &= check(again.ok, "simulation run again");
                if (!again.ok) break;
                runs += fmt(", %.2f", again.cpu);
                r.cpu = std::min(r.cpu, again.cpu);
            }
            fs::remove_all(data_repeat);
            fs::remove_all(data_before);
            std::printf("  simulation processor time of three runs: %s s (least %.2f s)\n", runs.c_str(), r.cpu);
        }
        done[steps[i]] = r;
        if (steps[i] == "simulate") {
            all_ok &= check(snapshot_tree(source) == before && !fs::exists(dest), "simulation touched no file");
        } else if (steps[i] == "copy" || steps[i] == "move") {
            const auto after_src = snapshot_tree(source);
            const auto after_dst = snapshot_tree(dest);
            if (copy) {
                all_ok &= check(after_src == before, "source unchanged by the copy", snapshot_differences(before, after_src));
                all_ok &= check(contents_of(after_dst) == contents_of(before), "every source file found in the destination");
            } else {
                std::map<fs::path, FileFacts> left;
                for (const auto& [p, f] : after_src) left.emplace(p, f);
                std::vector<FileFacts> found = contents_of(after_dst);
                const auto rest = contents_of(left);
                found.insert(found.end(), rest.begin(), rest.end());
                std::sort(found.begin(), found.end());
                all_ok &= check(found == contents_of(before), "every source file found after the move");
                std::printf("  %zu files left in the source\n", after_src.size());
                // The disk's sync latency drifts with other load: measured
                // again right after the sort to bracket it.
                if (wanted(o, "rename")) {
                    const ChildResult fl = run_child("fsync", source, dest, data, list);
                    all_ok &= report_child("baseline fdatasync per line (after)", fl);
                    if (fl.ok) {
                        fsync_secs += fl.line.secs;
                        ++fsync_runs;
                    }
                }
            }
        } else if (steps[i] == "undo") {
            if (copy && fs::exists(dst_work / "cp-copy")) {
                // The floor of removing that many synced files on this disk:
                // with online discard each unlink waits on the device.
                Spawned rm = spawn({"rm", "-rf", (dst_work / "cp-copy").string()}, false);
                print_line("baseline rm -r of the cp -r copy", n, bytes, rm.secs, -1, 0, rm.cpu);
                rm_secs = rm.secs;
            }
            const auto after_src = snapshot_tree(source);
            all_ok &= check(after_src == before, "undo gave the source tree back", snapshot_differences(before, after_src));
            std::size_t left = 0;
            if (fs::exists(dest)) {
                for (const auto& e : fs::recursive_directory_iterator(dest)) left += e.is_regular_file() ? 1 : 0;
            }
            std::printf("  %zu files left in the destination after the undo\n", left);
        }
    }

    // The targets, each against the floors measured above in this run.
    std::printf("\ntargets (%zu files, %.0f MiB%s):\n", n, static_cast<double>(bytes) / 1048576.0,
                o.note.empty() ? "" : (", " + o.note).c_str());
    const double per_10k = 10000.0 / static_cast<double>(std::max<std::size_t>(n, 1));
    if (const auto it = done.find("simulate"); it != done.end()) {
        const ChildLine& l = it->second.line;
        target_line("target", "simulation, seconds per 10,000 files", l.secs * per_10k, 0.30,
                    fmt("%.3f s for the tree", l.secs));
        metric(o.scenario, n, o.mib, "simulation_s", l.secs);
        // Growth is judged on the step's processor time: its wall time
        // drifts with the load of a shared machine.
        metric(o.scenario, n, o.mib, "simulation_cpu_s", it->second.cpu);
        metric(o.scenario, n, o.mib, "simulation_peak_kib", static_cast<double>(l.peak_kib));
    }
    const char* sort_step = copy ? "copy" : "move";
    if (const auto it = done.find(sort_step); it != done.end()) {
        const ChildResult& r = it->second;
        metric(o.scenario, n, o.mib, copy ? "copy_s" : "move_s", r.line.secs);
        metric(o.scenario, n, o.mib, copy ? "copy_peak_kib" : "move_peak_kib", static_cast<double>(r.line.peak_kib));
        if (copy && cp_sync_secs > 0) {
            target_line("target", "copy sort / (cp -r + sync)", r.line.secs / cp_sync_secs, 2.0,
                        fmt("%.2f s against %.2f s", r.line.secs, cp_sync_secs));
        }
        if (!copy && rename_secs >= 0 && fsync_runs > 0) {
            const double fsync_mean = fsync_secs / fsync_runs;
            const double floor = fsync_mean + rename_secs;
            target_line("target", "move sort / (fdatasync loop + rename loop)", r.line.secs / floor, 1.3,
                        fmt("%.2f s against %.2f s + %.2f s", r.line.secs, fsync_mean, rename_secs));
            // No longer a target: the sort must walk, date and journal every
            // file before and after its renames, which the plain rename loop
            // does not; the durable floor above is the target that stays.
            target_line("info", "move sort / rename loop (retired target)",
                        r.line.secs / std::max(rename_secs, 1e-6), 3.0,
                        fmt("%.2f s against %.2f s", r.line.secs, rename_secs));
            if (checked_rename_secs > 0) {
                // For information: how much of the rename loop's budget the
                // looks of a safe move take before the sort decides anything.
                target_line("info", "checked rename loop / rename loop",
                            checked_rename_secs / std::max(rename_secs, 1e-6), 3.0,
                            fmt("%.2f s against %.2f s", checked_rename_secs, rename_secs));
            }
            // User time of every thread of the sort's process: what it spends
            // beyond the system calls.
            target_line("target", "move sort processor beyond system calls, us/file",
                        r.user * 1e6 / static_cast<double>(std::max<std::size_t>(n, 1)), 60.0,
                        fmt("user %.2f s of %.2f s processor", r.user, r.cpu));
        }
    }
    if (const auto it = done.find("undo"); it != done.end()) {
        // What the undo waits on beyond its own work (the device, a lock, a
        // round trip): its wall time over the processor time of its process.
        const ChildResult& u = it->second;
        if (copy && rm_secs > 0) {
            target_line("target", "undo of the copy sort / rm -r of the cp -r copies", u.line.secs / rm_secs,
                        UNDO_WALL_LIMIT, fmt("%.2f s against %.2f s", u.line.secs, rm_secs));
        }
        if (copy && u.cpu > 0) {
            // No longer a target: on a disk mounted with discard every
            // removal waits for the device, whatever the undo does; the undo
            // is held to rm -r of as many copies in the same run instead.
            target_line("info", "undo of the copy sort, wall / processor time (retired target)", u.line.secs / u.cpu,
                        UNDO_WALL_LIMIT, fmt("%.2f s wall for %.2f s processor", u.line.secs, u.cpu));
            if (rm_secs > 0) {
                target_line("info", "undo of the copy sort, wall beyond processor / rm -r",
                            std::max(0.0, u.line.secs - u.cpu) / rm_secs, 1.0,
                            fmt("%.2f s beyond its processor time, rm -r of as many files %.2f s",
                                std::max(0.0, u.line.secs - u.cpu), rm_secs));
            }
        }
        metric(o.scenario, n, o.mib, "undo_s", it->second.line.secs);
        metric(o.scenario, n, o.mib, "undo_peak_kib", static_cast<double>(it->second.line.peak_kib));
    }
    std::fflush(stdout);

    if (!o.keep) {
        std::error_code ec;
        fs::remove_all(src_work, ec);
        fs::remove_all(dst_work, ec);
    }
    std::printf("%s\n", all_ok ? "all checks passed" : "SOME CHECKS FAILED");
    return all_ok ? 0 : 1;
}

// The requests the share's server logged from byte `from` of its log on,
// by type ("lstat", "open", "write", ...): one line "request N: TYPE" per
// request it took, the lines of its replies saying "sent".
std::map<std::string, std::uint64_t> request_types(const fs::path& log, std::uintmax_t from) {
    std::map<std::string, std::uint64_t> out;
    std::FILE* f = std::fopen(log.c_str(), "r");
    if (!f) return out;
    if (::fseeko(f, static_cast<off_t>(from), SEEK_SET) != 0) {
        std::fclose(f);
        return out;
    }
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        if (std::strncmp(buf, "debug", 5) != 0) continue;
        const char* r = std::strstr(buf, ": request ");
        if (!r) continue;
        const char* colon = std::strchr(r + 10, ':');
        if (!colon || colon[1] != ' ') continue;
        const char* type = colon + 2;
        std::size_t len = std::strcspn(type, " \n");
        if (len == 0 || std::strncmp(type, "sent", len) == 0) continue;
        ++out[std::string(type, len)];
    }
    std::fclose(f);
    return out;
}

std::uintmax_t log_size(const fs::path& log) {
    std::error_code ec;
    const std::uintmax_t n = fs::file_size(log, ec);
    return ec ? 0 : n;
}

void print_request_types(const std::map<std::string, std::uint64_t>& types, double files) {
    std::vector<std::pair<std::uint64_t, std::string>> by_count;
    for (const auto& [type, n] : types) by_count.emplace_back(n, type);
    std::sort(by_count.rbegin(), by_count.rend());
    std::string line = "   ";
    for (const auto& [n, type] : by_count) line += " " + type + " " + fmt("%.2f", static_cast<double>(n) / files);
    std::printf("%s\n", line.c_str());
}

// The seconds an fsync of every regular file below `dir` takes, one after
// the other; -1 when one fails.
double fsync_every_file(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) return -1;
    const auto t0 = Clock::now();
    for (const fs::path& p : files) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        const int r = ::fsync(fd);
        ::close(fd);
        if (r != 0) return -1;
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The sorts onto a network share: an sshfs mount over loopback (as the
// tests mount one), the tree on the local disk beside it. Floors of the
// same run: cp -r to the share, an fsync of every copy it made (what a move
// waits for before a source goes), and rm -r of a local copy of the tree
// (what a move adds to a copy). Two passes: in the first the server logs
// every reply, so each step's requests are counted by type; the second,
// with no log, is timed for the targets (a log line per request costs the
// step that sends more of them more, which no user's server does).
int share_main(const Options& o) {
    const fs::path work = o.dst_root / ("quenza-share-" + std::to_string(::getpid()));
    const fs::path source = work / "source";
    const fs::path backing = work / "backing";
    const fs::path mount_point = work / "mount";
    const fs::path list = work / "files.txt";
    fs::create_directories(backing);
    fs::create_directories(mount_point);
    auto clean = [&] {
        if (o.keep) return;
        std::error_code ec;
        fs::remove_all(work, ec);
    };
    std::printf("scenario share: %zu files, %llu MiB, seed %llu, %.0f %% duplicates\n  source %s\n  share %s\n",
                o.files, static_cast<unsigned long long>(o.mib), static_cast<unsigned long long>(o.seed),
                o.dup * 100, source.c_str(), mount_point.c_str());
    bool all_ok = true;
    for (const bool logged : {true, false}) {
        std::printf("\n%s\n", logged ? "pass 1: requests counted (the server logs each one; times for information)"
                                      : "pass 2: timed (the server logs nothing)");
        // The server's log is no part of the run: kept in memory where the
        // machine has it, off the disk measured.
        std::error_code shm_ec;
        const fs::path logs = fs::is_directory("/dev/shm", shm_ec) ? fs::path("/dev/shm") : work;
        const fs::path request_log = logs / ("quenza-share-requests-" + std::to_string(::getpid()) + ".log");
        // With --keep the log is kept too, beside the trees.
        struct LogGone {
            fs::path p;
            fs::path keep;
            ~LogGone() {
                std::error_code ec;
                if (!keep.empty()) fs::copy_file(p, keep, fs::copy_options::overwrite_existing, ec);
                fs::remove(p, ec);
            }
        } log_gone{logged ? request_log : fs::path(), logged && o.keep ? work / "requests.log" : fs::path()};
        quenza::test::SftpShare share(backing, mount_point, logged ? request_log : fs::path());
        if (!share.available()) {
            std::printf("share scenario skipped: %s\n", share.why_not().c_str());
            clean();
            return 0;
        }
        TreeShape shape;
        shape.seed = o.seed;
        shape.files = o.files;
        shape.total_bytes = o.mib << 20;
        shape.duplicate_share = o.dup;
        // The same tree each pass (the first one's move took its files).
        std::error_code gone_before;
        fs::remove_all(source, gone_before);
        const GeneratedTree tree = generate_tree(source, shape);
        {
            std::FILE* f = std::fopen(list.c_str(), "w");
            for (const auto& g : tree.files) std::fprintf(f, "%s\n", (source / g.relative).c_str());
            std::fclose(f);
        }
        const auto before = snapshot_tree(source);
        const std::size_t n = before.size();
        const std::uint64_t bytes = sum_sizes(before);
        const double files = static_cast<double>(std::max<std::size_t>(n, 1));
        std::printf("  generated %zu files in %zu folders, %.1f MB\n\n", n, tree.folders,
                    static_cast<double>(bytes) / 1e6);

        auto per_file = [&](std::uint64_t from) {
            return static_cast<double>(share.requests_answered() - from) / files;
        };
        std::uint64_t r0 = share.requests_answered();
        std::uintmax_t log0 = log_size(request_log);
        Spawned cp = spawn({"cp", "-r", source.string(), (mount_point / "cp-copy").string()}, false);
        const double cp_requests = per_file(r0);
        print_line("baseline cp -r to the share", n, bytes, cp.secs, -1, 0, cp.cpu);
        if (logged) {
            std::printf("  %.1f requests per file\n", cp_requests);
            print_request_types(request_types(request_log, log0), files);
        }
        all_ok &= check(cp.ok, "cp -r to the share");
        // A move may remove a source only once its copy is on the server's
        // disk: its floor forces every copy cp made, one file after the
        // other through the mount, as a user would make sure of it.
        r0 = share.requests_answered();
        const double fsync_secs = fsync_every_file(mount_point / "cp-copy");
        print_line("baseline fsync of every copy on it", n, bytes, fsync_secs, -1, 0, -1);
        if (logged) std::printf("  %.1f requests per file\n", per_file(r0));
        all_ok &= check(fsync_secs >= 0, "fsync of every copy on the share");
        // Each result leaves once checked: the disk holds one of them at a time.
        std::error_code gone;
        fs::remove_all(backing / "cp-copy", gone);

        auto sort_onto = [&](const char* step, const char* name, const fs::path& dest, double& requests) {
            const fs::path data = work / (std::string("data-") + step);
            fs::create_directories(data);
            r0 = share.requests_answered();
            log0 = log_size(request_log);
            ChildResult r = run_child(step, source, dest, data, list);
            requests = per_file(r0);
            all_ok &= report_child(name, r);
            if (r.ok && logged) {
                std::printf("  %.1f requests per file\n", requests);
                print_request_types(request_types(request_log, log0), files);
            }
            return r;
        };
        double copy_requests = 0, move_requests = 0;
        const ChildResult copy = sort_onto("copy", "copy sort to the share", mount_point / "copy-sort", copy_requests);
        if (copy.ok) {
            all_ok &= check(snapshot_tree(source) == before, "source unchanged by the copy");
            all_ok &= check(contents_of(snapshot_tree(backing / "copy-sort")) == contents_of(before),
                            "every source file found on the share");
        }
        fs::remove_all(backing / "copy-sort", gone);

        // What the move does beyond a copy: the removal of the local tree.
        const fs::path doomed = work / "rm-copy";
        Spawned made = spawn({"cp", "-r", source.string(), doomed.string()}, false);
        (void)spawn({"sync", "-f", doomed.string()}, false);
        Spawned rm = spawn({"rm", "-r", doomed.string()}, false);
        print_line("baseline rm -r of a local copy", n, bytes, rm.secs, -1, 0, rm.cpu);
        all_ok &= check(made.ok && rm.ok, "rm -r of a local copy");

        const ChildResult move = sort_onto("move", "move sort to the share", mount_point / "move-sort", move_requests);
        if (move.ok) {
            std::map<fs::path, FileFacts> left = snapshot_tree(source);
            std::vector<FileFacts> found = contents_of(snapshot_tree(backing / "move-sort"));
            const auto rest = contents_of(left);
            found.insert(found.end(), rest.begin(), rest.end());
            std::sort(found.begin(), found.end());
            all_ok &= check(found == contents_of(before), "every source file found after the move");
            std::printf("  %zu files left in the source\n", left.size());
        }

        // Moved back to the source side: the next pass starts from the tree.
        fs::remove_all(backing / "move-sort", gone);
        std::printf("\n%s (share, %zu files, %.0f MiB%s):\n", logged ? "with the server logging" : "targets", n,
                    static_cast<double>(bytes) / 1048576.0, o.note.empty() ? "" : (", " + o.note).c_str());
        const char* kind = logged ? "info" : "target";
        if (move.ok && cp.ok && rm.ok && fsync_secs >= 0) {
            const double floor = cp.secs + fsync_secs + rm.secs;
            target_line(kind, "move sort to a share / (cp -r + fsync + rm -r)", move.line.secs / floor, 1.5,
                        fmt("%.2f s against %.2f s", move.line.secs, floor) +
                            fmt(" (cp -r %.2f s, fsync of every copy %.2f s, rm -r %.2f s)", cp.secs, fsync_secs,
                                rm.secs));
        }
        if (copy.ok && cp.ok) {
            target_line(kind, "copy sort to a share / cp -r", copy.line.secs / cp.secs, 1.5,
                        fmt("%.2f s against %.2f s", copy.line.secs, cp.secs));
        }
        if (logged) {
            std::printf("info   requests per file: move sort %.1f, copy sort %.1f, cp -r %.1f\n", move_requests,
                        copy_requests, cp_requests);
            continue;
        }
        metric("share", n, o.mib, "share_move_s", move.line.secs);
        metric("share", n, o.mib, "share_copy_s", copy.line.secs);
    }
    clean();
    std::printf("%s\n", all_ok ? "all checks passed" : "SOME CHECKS FAILED");
    return all_ok ? 0 : 1;
}

// The targets that compare runs, from the metric lines of a results file:
// growth from 10,000 to 100,000 files and memory per file above the fixed
// base (the difference of the two peaks over the difference of the files).
// A 100,000-file run is compared with a 10,000-file run of the same MiB per
// file where there is one.
int summary_main(const fs::path& results) {
    struct Key {
        std::string scenario;
        std::string name;
        bool operator<(const Key& o) const { return std::tie(scenario, name) < std::tie(o.scenario, o.name); }
    };
    // (scenario, name) -> (files, mib) -> value
    std::map<Key, std::map<std::pair<std::size_t, std::uint64_t>, double>> values;
    std::FILE* f = std::fopen(results.c_str(), "r");
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", results.c_str());
        return 2;
    }
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) {
        char scen[64], name[64];
        std::size_t files = 0;
        unsigned long long mib = 0;
        double v = 0;
        if (std::sscanf(buf, "metric %63s %zu %llu %63s %lf", scen, &files, &mib, name, &v) == 5) {
            values[{scen, name}][{files, mib}] = v;
        }
    }
    std::fclose(f);
    bool all = true;
    std::printf("targets across runs:\n");
    for (const auto& [key, runs] : values) {
        for (const auto& [big, big_value] : runs) {
            if (big.first < 100'000) continue;
            // The 10,000-file run of the same MiB per file, else the largest.
            const std::pair<std::size_t, std::uint64_t>* small = nullptr;
            for (const auto& [k, _] : runs) {
                // (A tenth of the MiB, rounded down as the script gives it.)
                if (k.first == 10'000 && (!small || k.second == big.second / 10 || small->second != big.second / 10)) {
                    small = &k;
                }
            }
            if (!small) continue;
            const double small_value = runs.at(*small);
            const std::string against = fmt("%.0f files %.0f MiB -> %.0f files", static_cast<double>(small->first),
                                            static_cast<double>(small->second), static_cast<double>(big.first)) +
                                        fmt(" %.0f MiB", static_cast<double>(big.second));
            const std::string step = key.scenario + " " + key.name.substr(0, key.name.rfind('_'));
            if (key.name.size() > 2 && key.name.compare(key.name.size() - 2, 2, "_s") == 0 && small_value > 0) {
                const double g = big_value / small_value;
                const bool is_target = key.name == "simulation_cpu_s";
                all &= target_line(is_target ? "target" : "info", step + " growth 10k -> 100k", g, 11.0,
                                   fmt("%.2f s -> %.2f s, ", small_value, big_value) + against) ||
                       !is_target;
            } else if (key.name.find("_peak_kib") != std::string::npos) {
                const double per_file = (big_value - small_value) * 1024.0 /
                                        static_cast<double>(big.first - small->first);
                all &= target_line("target", step + " memory above base, B/file", per_file, 1024.0,
                                   fmt("peak %.0f MiB -> %.0f MiB, ", small_value / 1024.0, big_value / 1024.0) +
                                       against);
            }
        }
    }
    return all ? 0 : 1;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Starts the real program `runs` times on a fresh virtual display and
// times exec to its main window mapped; the figures in order.
std::vector<double> window_runs(const std::string& program, const std::string& what, int runs,
                                const std::function<fs::path(int)>& data_of, const std::function<void(int)>& after) {
    std::vector<double> secs;
    std::printf("%s:", what.c_str());
    for (int i = 0; i < runs; ++i) {
        const WindowStart w = time_window_mapped(program, data_of(i), "QUENZA");
        after(i);
        if (!w.ok) {
            std::printf(" failed (%s)", w.note.c_str());
            continue;
        }
        secs.push_back(w.secs);
        std::printf(" %.3f", w.secs);
        if (!w.note.empty()) std::printf(" (%s)", w.note.c_str());
        std::fflush(stdout);
    }
    std::printf(" s\n");
    return secs;
}

// The start-up as a user sees it, with no record and with the record a sort
// of --files files leaves behind: the real program on a virtual display,
// exec to its main window mapped, median of --runs runs each. Then what the
// UI thread does with the records before the window, in a child of its own.
int startup_main(const Options& o) {
    const fs::path data = o.dst_root / ("quenza-startup-" + std::to_string(::getpid()));
    fs::create_directories(data);
    const std::string n = std::to_string(o.files);
    const std::string program =
        o.program.empty() ? (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quenza").string()
                          : o.program;
    bool ok = fs::exists(program);
    if (!ok) std::printf("start-up: %s is missing\n", program.c_str());
    std::vector<double> bare, recorded;
    if (ok) {
        // A first start each time: a data folder of its own.
        bare = window_runs(
            program, "exec to main window mapped, no record", o.runs,
            [&](int i) {
                const fs::path d = data / ("bare-" + std::to_string(i));
                fs::create_directories(d);
                return d;
            },
            [&](int i) {
                std::error_code ec;
                fs::remove_all(data / ("bare-" + std::to_string(i)), ec);
            });
    }
    const ChildResult made = ok ? run_child("startup-make", n, "-", data, "-") : ChildResult{};
    ok = ok && made.ok;
    ChildResult r;
    if (ok) {
        recorded = window_runs(
            program, "exec to main window mapped, record of " + n + " files", o.runs, [&](int) { return data; },
            [](int) {});
        r = run_child("startup", n, "-", data, "-");
        ok = report_child("start-up, UI thread before the window", r);
    } else if (!made.ok) {
        std::printf("start-up: the record could not be written\n%s", made.notes.c_str());
    }
    if (!o.keep) {
        std::error_code ec;
        fs::remove_all(data, ec);
    }
    std::printf("\ntargets (start-up, record of %zu files, details file %.0f MB):\n", o.files,
                static_cast<double>(made.line.bytes) / 1e6);
    bool pass = true;
    for (const auto& [what, v] : {std::pair{"no record", &bare}, std::pair{"record", &recorded}}) {
        if (v->empty()) {
            std::printf("target start-up: window mapped, %s: no run ended with the window  MISS\n", what);
            pass = false;
            continue;
        }
        const auto [lo, hi] = std::minmax_element(v->begin(), v->end());
        pass &= target_line("target", std::string("start-up: exec to main window mapped, ") + what + ", s",
                            median(*v), 0.5,
                            fmt("median of %.0f runs (%.3f-%.3f s), real program on a virtual display",
                                static_cast<double>(v->size()), *lo, *hi));
    }
    if (ok) {
        target_line("target", "start-up: UI thread before the window, s", r.line.secs, 0.5,
                    "the undo-state request (a record over 8 MiB is read off the UI thread)");
        target_line("target", "start-up: memory of the check, MB",
                    static_cast<double>(r.line.peak_kib - r.line.start_kib) / 1024.0, 50.0,
                    "peak above the process before it");
    }
    return ok && pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--summary") == 0) {
        return summary_main(argv[2]);
    }
    if (argc >= 7 && std::strcmp(argv[1], "--child") == 0) {
        return child_main(argv[2], argv[3], argv[4], argv[5], argv[6]);
    }
    Options o;
    bool mib_given = false, files_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--scenario") o.scenario = next();
        else if (a == "--files") {
            o.files = std::strtoull(next().c_str(), nullptr, 10);
            files_given = true;
        }
        else if (a == "--mib") {
            o.mib = std::strtoull(next().c_str(), nullptr, 10);
            mib_given = true;
        }
        else if (a == "--seed") o.seed = std::strtoull(next().c_str(), nullptr, 10);
        else if (a == "--dup") o.dup = std::strtod(next().c_str(), nullptr);
        else if (a == "--src-root") o.src_root = next();
        else if (a == "--dst-root") o.dst_root = next();
        else if (a == "--only") o.only = next();
        else if (a == "--keep") o.keep = true;
        else if (a == "--note") o.note = next();
        else if (a == "--program") o.program = next();
        else if (a == "--runs") o.runs = std::max(1, std::atoi(next().c_str()));
        else {
            std::fprintf(stderr,
                         "usage: %s --scenario copy|move|share|startup [--files N] [--mib M] [--seed S] [--dup SHARE]\n"
                         "          [--src-root DIR] [--dst-root DIR] [--only step,step] [--keep]\n"
                         "          [--program PATH] [--runs N]   (startup: the program and the runs per case)\n",
                         argv[0]);
            return 2;
        }
    }
    if (o.scenario == "startup") {
        return startup_main(o);
    }
    if (o.scenario == "share") {
        if (!files_given) o.files = 2'000;
        if (!mib_given) o.mib = 41;
        try {
            return share_main(o);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "main_road_bench: %s\n", e.what());
            return 1;
        }
    }
    if (o.scenario != "copy" && o.scenario != "move") {
        std::fprintf(stderr, "unknown scenario %s\n", o.scenario.c_str());
        return 2;
    }
    try {
        return parent_main(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "main_road_bench: %s\n", e.what());
        return 1;
    }
}
