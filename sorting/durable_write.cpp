#include "sorting/durable_write.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::sorting {

namespace {

std::atomic<const DurableWriteFault*> g_fault{nullptr};

std::error_code injected(DurableWriteStep step, const fs::path& temp) {
    const DurableWriteFault* f = g_fault.load(std::memory_order_acquire);
    if (f && *f) {
        return (*f)(step, temp);
    }
    return {};
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace

fs::path pid_temp_path(const fs::path& target) {
    fs::path temp = target;
    std::string suffix(".");
    suffix.append(std::to_string(static_cast<long long>(::getpid()))).append(".tmp");
    temp += suffix;
    return temp;
}

std::error_code sync_folder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return last_error();
    }
    std::error_code ec;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        ec = last_error();
    }
    ::close(fd);
    return ec;
}

std::error_code write_file_durably(const fs::path& target, std::string_view bytes, const fs::path& temp) {
    return write_file_durably(target, [bytes](const DurableWriteSink& sink) { return sink(bytes); }, temp);
}

std::error_code write_file_durably(const fs::path& target,
                                   const std::function<std::error_code(const DurableWriteSink& sink)>& produce,
                                   const fs::path& temp) {
    auto fail = [&](std::error_code ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return ec;
    };

    if (auto ec = injected(DurableWriteStep::Open, temp)) {
        return ec;
    }
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Nothing was created by us (a folder in the way, a missing parent).
        return last_error();
    }

    std::error_code ec = injected(DurableWriteStep::Write, temp);
    if (!ec) {
        const DurableWriteSink sink = [fd](std::string_view bytes) {
            const char* p = bytes.data();
            std::size_t left = bytes.size();
            while (left > 0) {
                ssize_t n = ::write(fd, p, left);
                if (n < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return last_error();
                }
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            return std::error_code{};
        };
        try {
            ec = produce(sink);
        } catch (...) {
            // The descriptor and the temporary must not outlive a throwing producer.
            ::close(fd);
            fail({});
            throw;
        }
    }
    if (!ec) {
        ec = injected(DurableWriteStep::Sync, temp);
    }
    if (!ec && ::fsync(fd) != 0) {
        ec = last_error();
    }
    if (::close(fd) != 0 && !ec) {
        ec = last_error();
    }
    if (ec) {
        return fail(ec);
    }

    if (auto inj = injected(DurableWriteStep::Rename, temp)) {
        return fail(inj);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(last_error());
    }
    sync_folder(target.parent_path());
    return {};
}

ScopedDurableWriteFault::ScopedDurableWriteFault(DurableWriteFault fault) : fault_(std::move(fault)) {
    g_fault.store(&fault_, std::memory_order_release);
}

ScopedDurableWriteFault::~ScopedDurableWriteFault() { g_fault.store(nullptr, std::memory_order_release); }

}  // namespace quenza::sorting
