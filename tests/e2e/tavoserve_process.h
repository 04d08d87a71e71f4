#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

// The real tavoserve binary as a child process, its standard output read line by line
// without blocking, so that the caller's event loop keeps running while it waits.
class TavoserveProcess {
public:
    TavoserveProcess(const std::string& binary, const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<std::string> all{binary};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&_pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        _out = fds[0];
        if (rc != 0) {
            close(_out);
            throw std::runtime_error("cannot start " + binary);
        }
        fcntl(_out, F_SETFL, fcntl(_out, F_GETFL) | O_NONBLOCK);
    }
    ~TavoserveProcess() {
        stop();
        close(_out);
    }
    TavoserveProcess(const TavoserveProcess&) = delete;
    TavoserveProcess& operator=(const TavoserveProcess&) = delete;

    // The complete lines written so far.
    const std::vector<std::string>& lines() {
        char buf[4096];
        for (;;) {
            ssize_t n = read(_out, buf, sizeof buf);
            if (n <= 0) break;
            _partial.append(buf, std::size_t(n));
        }
        for (auto nl = _partial.find('\n'); nl != std::string::npos; nl = _partial.find('\n')) {
            _lines.push_back(_partial.substr(0, nl));
            _partial.erase(0, nl + 1);
        }
        return _lines;
    }
    bool printed(const std::string& line) {
        for (const auto& l : lines())
            if (l == line) return true;
        return false;
    }

    pid_t pid() const { return _pid; }

    // Ends the process with SIGTERM; returns its exit status (-1 when it died of a signal).
    int stop() {
        if (_pid <= 0) return _status;
        kill(_pid, SIGTERM);
        return wait();
    }
    // Whether the process has ended, without waiting for it.
    bool finished() {
        if (_pid <= 0) return true;
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) != _pid) return false;
        _pid = -1;
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    // Waits for the process to end by itself.
    int wait() {
        if (_pid <= 0) return _status;
        int status = 0;
        while (waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
        _pid = -1;
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return _status;
    }

private:
    pid_t _pid = -1;
    int _out = -1;
    int _status = -1;
    std::string _partial;
    std::vector<std::string> _lines;
};
